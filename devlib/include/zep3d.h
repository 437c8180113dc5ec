// SPDX-License-Identifier: LGPL-2.1-or-later
/**
 * \file zep3d.h
 * \brief Public interface of the ZEP3D device library: records, result codes, constants and the
 *        40 functions of each build (one build per board slot, 1 to 4).
 *
 * The library is one source built four times, `libZEP3D1.so` … `libZEP3D4.so` (`ZEP3D1.dll` …
 * `ZEP3D4.dll` on Windows). Build n exports its functions with the prefix `ZEP3Dn_`
 * (`ZEP3D2_Open`) and the empty class `CZEP3Dn`, and has a board table and a named lock of its
 * own, so one program can load all four builds and drive one board with each. Records and
 * result codes are declared once; ::ZEP3D_DECLARE_SLOT declares the functions of one slot, so
 * a program can declare all four sets side by side. The functions are documented once, under
 * their slot-1 names (ZEP3D1_Open and so on, see \ref zep3d_lifecycle and the groups after
 * it); those of slots 2 to 4 are the same functions under their own prefix.
 *
 * Declaring the slots. Building against build n through its pkg-config file (`zep3dn`) or
 * CMake target (`ZEP3D::ZEP3Dn`) defines `ZEP3D_WITH_SLOTn`, and this header then declares
 * slot n, for as many builds as the program names. Defining `ZEP3D_ALL_SLOTS` before the
 * include declares all four; ::ZEP3D_DECLARE_ALL(n) declares slot n unless the flags have
 * declared it already. The library's own build declares its slot through `ZEP3D_SLOT`.
 * Works from C (C11 or later) and C++.
 *
 * \par Calling order
 * ZEP3D1_Init once; ZEP3D1_GetVersion when wanted; ZEP3D1_EnumDevice with no list to learn how
 * many boards there are, again with a list of up to 8 device ids; ZEP3D1_DeviceSelect with the
 * id of the wanted board; ZEP3D1_Open(1); any device calls; ZEP3D1_Close(1);
 * ZEP3D1_DeviceRelease; ZEP3D1_End at exit.
 *
 * \par Results
 * Every function but ZEP3D1_Init, ZEP3D1_End, ZEP3D1_DeviceSelect and ZEP3D1_DeviceRelease
 * returns ::ZEP3D_OK or one of the \ref zep3d_results "result codes". No exception leaves an
 * export: running out of memory comes back as `ZEP3D_ERR_DEVICE | ENOMEM`, any other failure
 * inside the library as `ZEP3D_ERR_DEVICE | EIO` (the Windows builds carry the system's error
 * codes instead of errno values). Records passed in and out hold 32-bit words in host byte
 * order (the PLL record's settings excepted); the library converts to and from the board's
 * byte order. No function keeps a pointer it was given after it returns.
 *
 * \par Threads
 * The library starts no threads, shows no messages and writes no log. Its functions may be
 * called from any thread; what the library serialises itself is:
 * - every request-and-answer exchange and every bulk read or write on a board, under the
 *   board's own lock (shared by every build, process and thread of the user, and dropped by the
 *   system when its holder dies) and the build's named lock;
 * - the open marks, the open count and the command sequence counters, under the build's
 *   named lock (one per build, user and device directory, shared by the processes that load
 *   the build);
 * - the replacement of the device record (ZEP3D1_Init, ZEP3D1_End, ZEP3D1_Open,
 *   ZEP3D1_DeviceReset) against ZEP3D1_BusReset, under a mutex of the process.
 *
 * The per-process state of a build (the device record, the selection, the pipes) is not
 * locked: a program that calls one build from several threads serialises those calls itself,
 * with one exception: ZEP3D1_BusReset may be called from another thread while a call of the
 * same build waits on a stalled board, and frees it. The steps of a composite operation
 * (ZEP3D1_MonGetFrame's command and data read, an image's announcement and its bytes, a
 * register read made of a block write and a block read) are separate holds of the locks:
 * another program's command to the same board may come between them.
 *
 * \par Blocking and time-outs
 * No transfer has a time-out: a call that reaches a board that never answers waits until the
 * board answers, goes away (the call then fails with `ZEP3D_ERR_DEVICE | ENODEV` or `EIO`) or
 * ZEP3D1_BusReset aborts the exchange (`ECANCELED`, or `ENODEV` for another program's transfer
 * on a real board). A call also waits while another exchange with the same board runs, and
 * while another exchange through the same build runs (the named lock is held for the length of
 * an exchange, the board's lock is taken first). The only timed waits are those of
 * ZEP3D1_DeviceReset (up to about 12 seconds).
 * Programs that need bounded calls run them on a worker and call ZEP3D1_BusReset when a
 * deadline passes, as the SDK's own front ends do.
 *
 * \par Boards shared between programs
 * An open mode of a board is held by one program at a time, whatever build it opens the board
 * through (ZEP3D1_Open returns ::ZEP3D_ERR_IN_USE while another holds it). A real board's USB
 * interface is claimed by one process at a time: another process lists it with the number
 * its holder recorded and is refused at once.
 *
 * \par Where the library goes beyond the bare board protocol
 * - Exchanges are ordered by the board's own lock as well as by the build's named lock, and an
 *   open mode is refused when any build of any process holds it, not only the same build.
 * - Sizes and counts the board sends are outside input: ZEP3D1_RecGetFrames never writes
 *   outside the buffer it is given and reads no more of the recording index than it can use;
 *   a block-read answer is never copied beyond what was asked for or what arrived; a driver
 *   answer larger than asked for is a protocol error (`EPROTO`); a status answer that arrives
 *   short reads as zeros where it stopped; the drain of a zero-length packet gives up after
 *   4096 full packets.
 * - A direct read that ends on a short chunk counts that chunk's bytes in `got`: `got` is
 *   always the number of bytes placed in the caller's buffer.
 * - Image updates of 2^30 bytes or more are refused (the size would spill into the image-type
 *   bits of the announcement).
 * - A pipe that reports a max transfer size of 0 fails transfers with `EPROTO` instead of
 *   spinning, and a read that brings no bytes never continues a read.
 * - The continuation count of a direct read is 0xFFE00 bytes (one MiB less 512).
 * - Commands for board numbers above 7 (which have no sequence counter) carry sequence
 *   number 0.
 */
#ifndef ZEP3D_H
#define ZEP3D_H

#include <stdint.h>

#if defined(ZEP3D_BUILDING) && !defined(_WIN32)
#define ZEP3D_API __attribute__((visibility("default")))
#else /* the Windows DLLs export what their module definition lists */
/// Marks an export: default visibility while the library itself is built (`ZEP3D_BUILDING`),
/// nothing for its users (the Windows DLLs export what their module definition lists).
#define ZEP3D_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/**
 * \defgroup zep3d_results Result codes
 * \brief What every function but ZEP3D1_Init, ZEP3D1_End, ZEP3D1_DeviceSelect and
 *        ZEP3D1_DeviceRelease returns.
 * \{
 */
/// Success.
#define ZEP3D_OK 0x00000001u
/// No usable board: no interface class present, the device cannot be opened or lacks a pipe,
/// the enumeration found nothing, or a reset board did not come back.
#define ZEP3D_ERR_NO_DEVICE 0xF0000001u
/// The selected board's open mode is held already (by any build of any process, this one
/// included), or its device is claimed by another program (a real board's USB interface).
#define ZEP3D_ERR_IN_USE 0xF0000002u
/// No device record: ZEP3D1_Init was not called, or ZEP3D1_End was. ZEP3D1_DeviceReset also
/// returns it when no interface class is present.
#define ZEP3D_ERR_NOT_INITIALIZED 0xF0000003u
/// An argument is invalid: a null pointer, a zero size, a mode other than 1 or 2, a value out
/// of range, a bad signature. Nothing is sent to the board.
#define ZEP3D_ERR_PARAMETER 0xF0000004u
/// A failed transfer or a refused command. OR-ed with an errno value of a failed transfer
/// (the system's error code on Windows; `EBADF` before the first open) or with the board's
/// status word of a refused command; the value alone means the board answered with an empty
/// payload where data was expected. Test for it with ::ZEP3D_IS_DEVICE_ERROR.
#define ZEP3D_ERR_DEVICE 0xE0000000u

/// Whether result `r` is ::ZEP3D_ERR_DEVICE, with or without a code in its low bits.
/// \param r a result code.
#define ZEP3D_IS_DEVICE_ERROR(r) (((r)&0xF0000000u) == ZEP3D_ERR_DEVICE)
/// \}

/**
 * \defgroup zep3d_constants Constants
 * \brief Open modes, frame states, picture types, descriptor kinds, GPIO operations and sizes.
 * \{
 */
/// Open mode 1 (ZEP3D1_Open). A board may be open in mode 1 by one program and in mode 2 by
/// another at the same time, never twice in one mode. The SDK's viewer opens mode 1.
#define ZEP3D_MODE_1 1u
/// Open mode 2 (ZEP3D1_Open); see ::ZEP3D_MODE_1.
#define ZEP3D_MODE_2 2u
/// \}

/**
 * \defgroup zep3d_records Records
 * \brief The records passed to and from the functions, in host byte order.
 * \{
 */

/// Status record: the payload of the status command (ZEP3D1_GetStatus), twelve words.
typedef struct ZEP3D_STATUS {
    uint32_t StatusBA;   ///< Board status word (the board's meaning; shown in decimal).
    uint32_t HwVersion;  ///< Hardware version: its hexadecimal digits read as a decimal number with
                         ///< two fraction digits (0x110 is version 1.10).
    uint32_t FwVersion;  ///< Firmware version, encoded as HwVersion.
    uint32_t StatusOP;   ///< Operating status word (the board's meaning; shown in decimal).
    uint32_t BoardNo;    ///< Board number: the high half of the board's device id
                         ///< (ZEP3D1_EnumDevice); the viewer matches its low 3 bits to the slot.
    uint32_t OrgSizeW;   ///< Width of the incoming picture in pixels; 0 while there is none.
    uint32_t OrgSizeH;   ///< Height of the incoming picture in lines; 0 while there is none.
    uint32_t CutX;       ///< Left edge of the cut window in use, in pixels.
    uint32_t CutY;       ///< Top edge of the cut window in use, in lines.
    uint32_t CutSizeW;   ///< Width of the cut window in use, in pixels.
    uint32_t CutSizeH;   ///< Height of the cut window in use, in lines.
    uint32_t Reserved;   ///< Passed through as the board sent it.
} ZEP3D_STATUS;

/// Parameter record of ZEP3D1_SetParam. `Mask` says which values the board is to take and
/// may hold only the bits 0x01, 0x02, 0x04, 0x20 and 0x40; the values' meaning is the board's.
typedef struct ZEP3D_PARAM {
    uint32_t Mask;    ///< Which values the board takes: any of 0x01, 0x02, 0x04, 0x20, 0x40.
    uint32_t Value1;  ///< With 0x20 in Mask: 0 to 3, rewritten in the caller's record before
                      ///< sending (0, 1 and 2 become 0, 3 becomes 1).
    uint32_t Value2;  ///< With 0x02 in Mask: 0 or 1.
    uint32_t Value3;  ///< With 0x04 in Mask: 0, 1 or 2.
    uint32_t Value4;  ///< With 0x20 in Mask: 0 or 1. The viewer sends its monitor mode here
                      ///< (Mask 0x41).
    uint32_t Value5;  ///< Not checked. The viewer sends its format word here, 2 or 6.
} ZEP3D_PARAM;
/// \}

/**
 * \addtogroup zep3d_constants
 * \{
 */
/// \name Frame states
/// The one word ZEP3D1_GetStatus2 reports.
/// \{
#define ZEP3D_FRAME_STATE_STOPPED 0u  ///< No stream runs.
#define ZEP3D_FRAME_STATE_WAITING 1u  ///< The stream runs, no frame waits yet.
#define ZEP3D_FRAME_STATE_READY 2u    ///< A frame waits: read its header, then its bytes.
/// \}

/// \name Picture types
/// A board's code for the byte order of its packed 4:2:2 pixel pairs, two bytes per pixel.
/// Codes 3 and 10 are read in Y0 U Y1 V order, every other code in U Y0 V Y1 order.
/// \{
#define ZEP3D_PICTURE_UYVY 0     ///< U Y0 V Y1.
#define ZEP3D_PICTURE_YUY2 3     ///< Y0 U Y1 V.
#define ZEP3D_PICTURE_UYVY16 8   ///< U Y0 V Y1 (the board's 16-bit input mode).
#define ZEP3D_PICTURE_YUY216 10  ///< Y0 U Y1 V (the board's 16-bit input mode).
/// A picture of one byte per pixel: its frames are width x height bytes long.
#define ZEP3D_PICTURE_ONE_BYTE 2
/// \}
/// \}

/**
 * \addtogroup zep3d_records
 * \{
 */

/// Cut window of the monitor stream (ZEP3D1_MonStart), passed to the board unchecked: the
/// board decides what it makes of a window larger than its picture, and reports the window in
/// use in the status record (ZEP3D_STATUS::CutX to ZEP3D_STATUS::CutSizeH).
typedef struct ZEP3D_MON_PARAM {
    uint32_t CutX;      ///< Left edge of the window in the incoming picture, in pixels.
    uint32_t CutY;      ///< Top edge, in lines.
    uint32_t CutSizeW;  ///< Width of the window, in pixels.
    uint32_t CutSizeH;  ///< Height of the window, in lines.
} ZEP3D_MON_PARAM;

/// Monitor frame header (ZEP3D1_MonGetHeader): ten words; a caller may pass a larger buffer,
/// only ten words are written.
typedef struct ZEP3D_FRAME_HEADER {
    uint32_t Word0;         ///< Passed through; the board's frame number (the simulator's count).
    uint32_t Word1;         ///< Passed through; the board's clock in milliseconds at the frame.
    uint32_t Word2;         ///< Passed through; the library does not read words 2 to 5.
    uint32_t Word3;         ///< Passed through.
    uint32_t Word4;         ///< Passed through.
    uint32_t Word5;         ///< Passed through.
    uint32_t MonSizeW;      ///< Width of the frame that follows, in pixels (0: no usable frame).
    uint32_t MonSizeH;      ///< Height of the frame that follows, in lines (0: no usable frame).
    uint32_t FrameRate100;  ///< The board's frame rate in frames per second times 100.
    uint32_t Dropped;       ///< Frames the board dropped since the previous header.
} ZEP3D_FRAME_HEADER;

/// Recording header (ZEP3D1_RecGetHeader): packed 24-byte record with fixed (partly
/// unaligned) offsets, filled from the board's big-endian payload. Only IndexSize has a
/// meaning to the library; the other fields are the board's.
#pragma pack(push, 1)
typedef struct ZEP3D_REC_HEADER {
    uint32_t Word0;      ///< Offset 0: payload bytes 0 to 3 (the board's meaning).
    uint32_t Word1;      ///< Offset 4: payload bytes 4 to 7.
    uint8_t Byte8;       ///< Offset 8: payload byte 8.
    uint8_t Byte9;       ///< Offset 9: payload byte 9.
    uint16_t Half10;     ///< Offset 10: payload bytes 10 and 11.
    uint8_t Byte12;      ///< Offset 12: payload byte 12.
    uint32_t Word13;     ///< Offset 13: payload bytes 13 to 16 (unaligned).
    uint16_t Half17;     ///< Offset 17: payload bytes 17 and 18 (unaligned).
    uint8_t Unused19;    ///< Offset 19: not written.
    uint32_t IndexSize;  ///< Offset 20: bytes of recording index on the board (32 per entry).
} ZEP3D_REC_HEADER;
#pragma pack(pop)

/// PLL settings record of ZEP3D1_PllSet (at least 320 bytes, fixed offsets). Only the
/// signature and the two settings fields are read.
typedef struct ZEP3D_PLL_DATA {
    uint8_t Reserved0[260];   ///< Offset 0: not read.
    char Signature[3];        ///< Offset 260: the letters 'P', 'L', 'L' (no terminating zero).
    uint8_t Reserved1[29];    ///< Offset 263: not read.
    uint8_t Settings[24];     ///< Offset 292: the PLL settings, in the board's byte order, sent
                              ///< as they are.
    uint8_t SettingsWord[4];  ///< Offset 316: the settings word, in the board's byte order, sent
                              ///< as it is.
} ZEP3D_PLL_DATA;
/// \}

/// \cond ZEP3D_INTERNAL
#ifdef __cplusplus
#define ZEP3D_STATIC_ASSERT static_assert
#else
#define ZEP3D_STATIC_ASSERT _Static_assert
#endif
ZEP3D_STATIC_ASSERT(sizeof(ZEP3D_STATUS) == 48, "status record is 12 words");
ZEP3D_STATIC_ASSERT(sizeof(ZEP3D_FRAME_HEADER) == 40, "frame header is 10 words");
ZEP3D_STATIC_ASSERT(sizeof(ZEP3D_REC_HEADER) == 24, "recording header is 24 bytes");
ZEP3D_STATIC_ASSERT(sizeof(ZEP3D_PLL_DATA) == 320, "PLL record is 320 bytes");
/// \endcond

/**
 * \addtogroup zep3d_constants
 * \{
 */
/// \name Descriptor kinds
/// What ZEP3D1_GetUSBDesc asks the driver for.
/// \{
#define ZEP3D_DESC_DEVICE 0u         ///< The device descriptor (18 bytes).
#define ZEP3D_DESC_CONFIGURATION 1u  ///< The configuration descriptor (up to 1024 bytes).
#define ZEP3D_DESC_INTERFACE 2u      ///< The interface information (the pipes; up to 1024 bytes).
#define ZEP3D_DESC_STRINGS 3u        ///< The string descriptors, index by index from 0.
/// \}

/// \name GPIO operations
/// The `operation` of ZEP3D1_GpioAcc.
/// \{
#define ZEP3D_GPIO_READ 0u   ///< Read a port's value into `*value`.
#define ZEP3D_GPIO_WRITE 1u  ///< Write `*value` to a port.
/// \}

/// Bytes of the version text ZEP3D1_GetVersion copies: the caller's buffer must hold this many.
#define ZEP3D_VERSION_TEXT_SIZE 256u
/// \}

/**
 * \defgroup zep3d_declaring Declaring the slots
 * \brief The macros that declare one build's functions and class, and the class itself.
 * \{
 */

/// Declares the 40 functions of the slot-`n` build, `ZEP3Dn_Init` … `ZEP3Dn_GetUSBDesc`, with
/// C linkage when expanded inside `extern "C"` (as this header does). They are documented once
/// under their slot-1 names, ZEP3D1_Init … ZEP3D1_GetUSBDesc. Programs use
/// ::ZEP3D_DECLARE_ALL, which also declares the class and declares nothing twice.
/// \param n the slot, 1 to 4 (a literal).
#define ZEP3D_DECLARE_SLOT(n)                                                                  \
    ZEP3D_API void* ZEP3D##n##_Init(void);                                                     \
    ZEP3D_API void ZEP3D##n##_End(void);                                                       \
    ZEP3D_API uint32_t ZEP3D##n##_GetVersion(char* text);                                      \
    ZEP3D_API uint32_t ZEP3D##n##_EnumDevice(uint32_t mode, uint32_t* count, uint32_t* ids);   \
    ZEP3D_API uint32_t ZEP3D##n##_DeviceSelect(uint32_t id);                                   \
    ZEP3D_API void ZEP3D##n##_DeviceRelease(void);                                             \
    ZEP3D_API uint32_t ZEP3D##n##_Open(uint32_t mode);                                         \
    ZEP3D_API uint32_t ZEP3D##n##_Close(uint32_t mode);                                        \
    ZEP3D_API uint32_t ZEP3D##n##_BusReset(void);                                              \
    ZEP3D_API uint32_t ZEP3D##n##_DeviceReset(void);                                           \
    ZEP3D_API uint32_t ZEP3D##n##_GetStatus(ZEP3D_STATUS* status);                             \
    ZEP3D_API uint32_t ZEP3D##n##_GetStatus2(uint32_t* state);                                 \
    ZEP3D_API uint32_t ZEP3D##n##_SetParam(ZEP3D_PARAM* param);                                \
    ZEP3D_API uint32_t ZEP3D##n##_SetRcvBuffer(void* buffer, uint32_t size);                   \
    ZEP3D_API uint32_t ZEP3D##n##_ReadReg(uint32_t address, uint32_t* value);                  \
    ZEP3D_API uint32_t ZEP3D##n##_WriteReg(uint32_t address, uint32_t value);                  \
    ZEP3D_API uint32_t ZEP3D##n##_MonStart(const ZEP3D_MON_PARAM* param);                      \
    ZEP3D_API uint32_t ZEP3D##n##_MonStop(void);                                               \
    ZEP3D_API uint32_t ZEP3D##n##_MonGetHeader(ZEP3D_FRAME_HEADER* header);                    \
    ZEP3D_API uint32_t ZEP3D##n##_MonGetFrame(void* buffer, uint32_t size, uint32_t* got);     \
    ZEP3D_API uint32_t ZEP3D##n##_RecStart(const uint32_t* param);                             \
    ZEP3D_API uint32_t ZEP3D##n##_RecStop(void);                                               \
    ZEP3D_API uint32_t ZEP3D##n##_RecGetHeader(ZEP3D_REC_HEADER* header);                      \
    ZEP3D_API uint32_t ZEP3D##n##_RecGetFrames(uint8_t* buffer, uint32_t size, uint32_t* got); \
    ZEP3D_API uint32_t ZEP3D##n##_I2CStart(uint32_t mode);                                     \
    ZEP3D_API uint32_t ZEP3D##n##_I2CStop(void);                                               \
    ZEP3D_API uint32_t ZEP3D##n##_I2COneByteWrite(uint32_t word);                              \
    ZEP3D_API uint32_t ZEP3D##n##_I2COneByteRead(uint32_t word, uint32_t* value);              \
    ZEP3D_API uint32_t ZEP3D##n##_I2COneBlockWrite(uint32_t slave, uint32_t length,            \
                                                   uint32_t options, const uint8_t* data);     \
    ZEP3D_API uint32_t ZEP3D##n##_I2COneBlockRead(uint32_t slave, uint32_t length,             \
                                                  uint32_t options, uint8_t* data);            \
    ZEP3D_API uint32_t ZEP3D##n##_I2COneBlockReadEx(                                           \
        uint32_t slave, uint32_t extra, uint32_t length, uint32_t options, uint8_t* data);     \
    ZEP3D_API uint32_t ZEP3D##n##_I2CBufferWrite(uint32_t length, uint32_t options,            \
                                                 const uint8_t* data);                         \
    ZEP3D_API uint32_t ZEP3D##n##_FirmwareUpdate(const uint8_t* image, uint32_t size);         \
    ZEP3D_API uint32_t ZEP3D##n##_FpgaUpdate(const uint8_t* image, uint32_t size);             \
    ZEP3D_API uint32_t ZEP3D##n##_PllUpdate(const uint8_t* image, uint32_t size);              \
    ZEP3D_API uint32_t ZEP3D##n##_PllSet(const ZEP3D_PLL_DATA* pll);                           \
    ZEP3D_API uint32_t ZEP3D##n##_Fx3FirmUpdate(const uint8_t* image, uint32_t size);          \
    ZEP3D_API uint32_t ZEP3D##n##_ReconfFpgaupdate(const uint8_t* image, uint32_t size);       \
    ZEP3D_API uint32_t ZEP3D##n##_GpioAcc(uint32_t operation, uint32_t port, uint32_t* value); \
    ZEP3D_API uint32_t ZEP3D##n##_GetUSBDesc(uint32_t kind);

#ifdef __cplusplus
}
/// Declares the exported empty class `CZEP3Dn` of the slot-`n` build (C++ only; nothing in C):
/// a default constructor and a copy assignment, with no data and no behaviour.
/// \param n the slot, 1 to 4 (a literal).
#define ZEP3D_DECLARE_CLASS(n)                        \
    class ZEP3D_API CZEP3D##n {                       \
    public:                                           \
        CZEP3D##n();                                  \
        CZEP3D##n& operator=(const CZEP3D##n& other); \
    };
#else
#define ZEP3D_DECLARE_CLASS(n)
#endif

/// \cond ZEP3D_INTERNAL
#ifdef __cplusplus
#define ZEP3D_EXTERN_C_BEGIN extern "C" {
#define ZEP3D_EXTERN_C_END }
#else
#define ZEP3D_EXTERN_C_BEGIN
#define ZEP3D_EXTERN_C_END
#endif

#define ZEP3D_DECLARE_SLOT_AND_CLASS_(n)       \
    ZEP3D_EXTERN_C_BEGIN ZEP3D_DECLARE_SLOT(n) \
    ZEP3D_EXTERN_C_END ZEP3D_DECLARE_CLASS(n)

/* Which slots this header declares by itself: every slot with ZEP3D_ALL_SLOTS, slot n with
 * ZEP3D_WITH_SLOT<n> (the pkg-config file and the CMake target of build n define it, so any number
 * of builds can be named together), and a build its own slot (ZEP3D_SLOT). */
#if defined(ZEP3D_ALL_SLOTS) || defined(ZEP3D_WITH_SLOT1) || \
    (defined(ZEP3D_SLOT) && ZEP3D_SLOT == 1)
#define ZEP3D_SLOT_DECLARED_1_ 1
#else
#define ZEP3D_SLOT_DECLARED_1_ 0
#endif
#if defined(ZEP3D_ALL_SLOTS) || defined(ZEP3D_WITH_SLOT2) || \
    (defined(ZEP3D_SLOT) && ZEP3D_SLOT == 2)
#define ZEP3D_SLOT_DECLARED_2_ 1
#else
#define ZEP3D_SLOT_DECLARED_2_ 0
#endif
#if defined(ZEP3D_ALL_SLOTS) || defined(ZEP3D_WITH_SLOT3) || \
    (defined(ZEP3D_SLOT) && ZEP3D_SLOT == 3)
#define ZEP3D_SLOT_DECLARED_3_ 1
#else
#define ZEP3D_SLOT_DECLARED_3_ 0
#endif
#if defined(ZEP3D_ALL_SLOTS) || defined(ZEP3D_WITH_SLOT4) || \
    (defined(ZEP3D_SLOT) && ZEP3D_SLOT == 4)
#define ZEP3D_SLOT_DECLARED_4_ 1
#else
#define ZEP3D_SLOT_DECLARED_4_ 0
#endif

#define ZEP3D_PASTE2_(a, b) a##b
#define ZEP3D_PASTE_(a, b) ZEP3D_PASTE2_(a, b)
#define ZEP3D_DECLARE_WHEN_0(n) ZEP3D_DECLARE_SLOT_AND_CLASS_(n)
#define ZEP3D_DECLARE_WHEN_1(n)
#define ZEP3D_DECLARE_ALL_(n) ZEP3D_PASTE_(ZEP3D_DECLARE_WHEN_, ZEP3D_SLOT_DECLARED_##n##_)(n)
/// \endcond

/// Declares slot `n`'s functions (with C linkage) and class unless this header has declared
/// them already, so a program may name the slots it uses whatever its build flags declare.
/// Use it at file scope, after including this header.
/// \param n the slot, 1 to 4 (a literal).
#define ZEP3D_DECLARE_ALL(n) ZEP3D_DECLARE_ALL_(n)
/// \}

/// \cond ZEP3D_INTERNAL
#if ZEP3D_SLOT_DECLARED_1_
ZEP3D_DECLARE_SLOT_AND_CLASS_(1)
#endif
#if ZEP3D_SLOT_DECLARED_2_
ZEP3D_DECLARE_SLOT_AND_CLASS_(2)
#endif
#if ZEP3D_SLOT_DECLARED_3_
ZEP3D_DECLARE_SLOT_AND_CLASS_(3)
#endif
#if ZEP3D_SLOT_DECLARED_4_
ZEP3D_DECLARE_SLOT_AND_CLASS_(4)
#endif
/// \endcond

/* The functions, documented once under their slot-1 names. Only the reference's build reads
 * this part (its Doxyfile defines ZEP3D_DOXYGEN); no program defines ZEP3D_DOXYGEN, except the
 * check in tests/docs that compiles these prototypes beside those of ZEP3D_DECLARE_SLOT(1), in
 * C and in C++, so that a prototype here that differs from the real one fails the build. Slots
 * 2 to 4 export the same functions under their own prefix. */
#ifdef ZEP3D_DOXYGEN
#ifdef __cplusplus
extern "C" {
#endif

/**
 * \defgroup zep3d_lifecycle Life cycle: start, find, select, open, close
 * \brief Creating the device record, listing and selecting boards, opening and closing them.
 *
 * Each function is exported by every build under its own prefix: ZEP3D1_Open by
 * `libZEP3D1.so`, `ZEP3D2_Open` by `libZEP3D2.so`, and so on. A build keeps its state per
 * process (one device record, one selected board, one open device), so one build drives one
 * board at a time in a process; a program that drives several boards uses one build for each.
 * \{
 */

/// Creates the build's device record for this process, discarding any record it had (and
/// closing the device handle that record held).
///
/// Locks, open marks and the open count are left alone. Call it once before anything else;
/// calling it again closes the device but leaves the open marks and holds as they were.
/// \return a non-null value when the record exists, null when it could not be allocated. The
///         value is opaque: callers only test it for null, or ignore it.
/// \par Threads
/// Not while another thread calls this build (it replaces the record the other calls use).
/// No I/O; does not block.
ZEP3D_API void* ZEP3D1_Init(void);

/// Frees the build's device record and closes its device handle; afterwards every device
/// function returns ::ZEP3D_ERR_NOT_INITIALIZED until ZEP3D1_Init.
///
/// The claims on open modes that the record held end with it, so other programs may open the
/// board; the build's open marks and open count are left alone: call ZEP3D1_Close for each open
/// first.
/// \par Threads
/// Not while another thread calls this build. Does not block (beyond closing the handle).
ZEP3D_API void ZEP3D1_End(void);

/// Copies the build's version text ("3.1.1.0" for this release) into `text`.
/// \param[out] text a buffer of at least ::ZEP3D_VERSION_TEXT_SIZE (256) bytes, all of which are
///                  written: the text, then zeros to the end.
/// \retval ZEP3D_OK the text was copied.
/// \retval ZEP3D_ERR_PARAMETER `text` is null.
/// \par Threads
/// Any thread, at any time, also before ZEP3D1_Init. No I/O.
ZEP3D_API uint32_t ZEP3D1_GetVersion(char* text);

/// Counts the boards present, or lists their device ids.
///
/// Boards are found in the device directory (`$ZEP3D_DEVICE_DIR`, else `/dev/zep3d` for real
/// boards, else the user's runtime folder), among the interfaces of the one interface class
/// present, at positions 0 to 7. With `ids` null, the function only counts the interfaces
/// present. With `ids`, it opens each present board in turn, asks it for its status record and
/// lets it go again, and stores one device id per board that answered, in ascending position
/// order: the board number (ZEP3D_STATUS::BoardNo) in the high 16 bits, the position in the
/// low 16 bits. A board whose device another program has claimed (a real board held over USB)
/// cannot be asked; it is listed with the number its holder recorded, and left out when none
/// was recorded.
///
/// \param mode the open mode the caller intends (1 or 2); the enumeration does not depend on
///             it.
/// \param[out] count the number of interfaces present (`ids` null) or of ids stored.
/// \param[out] ids null, or room for 8 device ids (a caller that sizes it from a preceding
///                 count relies on no board appearing in between; 8 is always enough).
/// \retval ZEP3D_OK `count` is not 0; also when no interface class (or both) is present at
///                  all, with `count` 0.
/// \retval ZEP3D_ERR_NO_DEVICE `count` is 0: no interface present, or none answered.
/// \retval ZEP3D_ERR_PARAMETER `count` is null.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \par Threads
/// Not while another thread calls this build: the probe moves the build's selected position
/// and device. Call it while the build has no board open: with a board open, every probe's
/// status query goes to the board already open. Each probe's status query waits for the
/// board's lock and then for the board's answer, with no time-out (see ZEP3D1_BusReset).
ZEP3D_API uint32_t ZEP3D1_EnumDevice(uint32_t mode, uint32_t* count, uint32_t* ids);

/// Selects the board that ZEP3D1_Open opens: board number `id >> 16`, position `id & 0xFFFF`.
/// Nothing is checked and nothing is sent; ZEP3D1_Open refuses board numbers above 7.
/// \param id a device id from ZEP3D1_EnumDevice.
/// \return the position, `id & 0xFFFF` (not a result code).
/// \par Threads
/// Not while another thread calls this build. No I/O.
ZEP3D_API uint32_t ZEP3D1_DeviceSelect(uint32_t id);

/// Sets the selected board number back to 0; the selected position stays. Call it after
/// ZEP3D1_Close.
/// \par Threads
/// Not while another thread calls this build. No I/O.
ZEP3D_API void ZEP3D1_DeviceRelease(void);

/// Opens the selected board in open mode `mode` and finds its pipes.
///
/// The open mark of (mode, board number) in the build's board table is set, and the mode is
/// claimed for this program among every build and process of the user. When the build already
/// has a board open in this process, nothing is reopened: the device opened first stays the
/// one every call goes to, and only the mark and the claim are taken (so opening mode 1 and
/// then mode 2 gives two holds on one device). The device handle stays open after
/// ZEP3D1_Close, until ZEP3D1_End, ZEP3D1_Init, ZEP3D1_DeviceReset or the next open replaces
/// it.
/// \param mode ::ZEP3D_MODE_1 or ::ZEP3D_MODE_2.
/// \retval ZEP3D_OK the board is open in `mode`; close it with ZEP3D1_Close(`mode`).
/// \retval ZEP3D_ERR_IN_USE the mode is held already, by any build of any process (this one
///                          included), or the device is claimed by another program. Refused
///                          at once, without waiting.
/// \retval ZEP3D_ERR_NO_DEVICE no interface class present (checked before `mode`), or the
///                             device at the selected position cannot be opened or lacks a
///                             pipe.
/// \retval ZEP3D_ERR_PARAMETER the selected board number is above 7, or `mode` is not 1 or 2.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the system error when the build's shared table and
///                          named lock could not be created.
/// \par Threads
/// Not while another thread calls this build. Waits for the build's named lock (which an
/// exchange through the build in another process holds while it runs); sends nothing to the
/// board.
/// \par Beyond the bare board protocol
/// The build's open marks alone refuse a mode held by the same build only; the library refuses it whatever build
/// or process holds it, and a holder that ended frees its claim at once (its build's open mark
/// stays until some program closes that mode).
ZEP3D_API uint32_t ZEP3D1_Open(uint32_t mode);

/// Closes open mode `mode` of the selected board: clears its open mark (also when it was not
/// set), ends the claim on the mode and releases one hold; with the last hold the build's
/// lock handles go. The device handle stays until ZEP3D1_End (a real board's USB interface
/// stays claimed until then).
/// \param mode the mode given to ZEP3D1_Open.
/// \retval ZEP3D_OK closed.
/// \retval ZEP3D_ERR_PARAMETER `mode` is not 1 or 2, or the selected board number is above 7.
/// \par Threads
/// Not while another thread calls this build. Waits for the build's named lock; no I/O.
ZEP3D_API uint32_t ZEP3D1_Close(uint32_t mode);

/// \}

/**
 * \defgroup zep3d_resets Resets
 * \brief Freeing a stalled board, and resetting the board.
 * \{
 */

/// Resets the board's bus port (a USB port reset), which ends every exchange with the board
/// still pending, in this and every other process: each fails with a system error (`ECANCELED`;
/// `ENODEV` for another process's transfer on a real board).
/// \retval ZEP3D_OK the reset went through.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with `EBADF` before the first open, else with the system error
///                          of the failed reset.
/// \par Threads
/// The one function meant to be called from another thread while a call of the same build
/// waits on a stalled board: it takes neither the board's lock nor the named lock, and writes
/// nothing into the state that waiting call uses. It waits only while ZEP3D1_Init, ZEP3D1_End,
/// ZEP3D1_Open or ZEP3D1_DeviceReset replace the device record. It does not block on the
/// board: the reset is answered while the board stalls.
ZEP3D_API uint32_t ZEP3D1_BusReset(void);

/// Resets the board and waits until it can be reached again.
///
/// Sends the reset command (its answer is not examined), frees the device record, waits
/// 2 seconds, creates a new record and tries to reopen the device up to 10 times, 1 second
/// apart. It reopens position 0 of the interface class, whatever position was selected; the
/// pipes found at the last open, the locks, the open marks and the open count are kept, but
/// the claims on open modes that the old record held end with it.
/// \retval ZEP3D_OK the board is back.
/// \retval ZEP3D_ERR_NO_DEVICE the board did not come back (after about 12 seconds); the build
///                             then has a device record without a device.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record, no interface class present, or the new
///                                   record could not be allocated.
/// \par Threads
/// Not while another thread calls this build (the record is replaced). Blocks 2 to 12 seconds,
/// plus the reset command's exchange, which waits for the board's lock and, with no time-out,
/// for the board to take the command.
ZEP3D_API uint32_t ZEP3D1_DeviceReset(void);

/// \}

/**
 * \defgroup zep3d_command Status and parameters
 * \brief The board's status record, its frame state and its parameter record.
 *
 * Every function that sends a command tests first for the device record
 * (::ZEP3D_ERR_NOT_INITIALIZED), then its arguments (::ZEP3D_ERR_PARAMETER, nothing sent),
 * then exchanges the command and its answer under the board's lock and the build's named lock.
 * A transfer failure comes back as `ZEP3D_ERR_DEVICE | errno` (`EBADF` before the first open),
 * a refused command as `ZEP3D_ERR_DEVICE | status`. The exchange has no time-out.
 * \{
 */

/// Reads the board's status record.
/// \param[out] status receives the twelve words; the board's status 0x13 is accepted as
///                    success. Words that the answer did not bring read as 0.
/// \retval ZEP3D_OK `status` is filled in.
/// \retval ZEP3D_ERR_DEVICE alone: the board answered with an empty payload; OR-ed with a
///                          status or errno: refused or failed.
/// \retval ZEP3D_ERR_PARAMETER `status` is null.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \par Threads
/// Not while another thread calls this build. Blocks until the board answers (no time-out).
ZEP3D_API uint32_t ZEP3D1_GetStatus(ZEP3D_STATUS* status);

/// Reads the board's frame state: whether a monitor frame waits to be fetched.
/// \param[out] state receives ::ZEP3D_FRAME_STATE_STOPPED, ::ZEP3D_FRAME_STATE_WAITING or
///                   ::ZEP3D_FRAME_STATE_READY (the board's word, passed through). The board's
///                   status 0x13 is accepted as success.
/// \retval ZEP3D_OK `state` is set.
/// \retval ZEP3D_ERR_DEVICE alone: empty payload; OR-ed with a status or errno: refused or
///                          failed.
/// \retval ZEP3D_ERR_PARAMETER `state` is null.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \par Threads
/// Not while another thread calls this build. Blocks until the board answers (no time-out).
ZEP3D_API uint32_t ZEP3D1_GetStatus2(uint32_t* state);

/// Sends a parameter record to the board.
///
/// Checked before anything is sent, in this order: no Mask bit outside 0x67; with 0x02,
/// Value2 at most 1; with 0x04, Value3 at most 2; with 0x20, Value1 at most 3 (then rewritten:
/// 3 becomes 1, 0 to 2 become 0) and Value4 at most 1. A Value1 rewritten before a failing
/// Value4 test stays rewritten.
/// \param[in,out] param the record; Value1 may be rewritten as said.
/// \retval ZEP3D_OK the board took the record.
/// \retval ZEP3D_ERR_PARAMETER `param` is null or fails a check.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the board's status or an errno.
/// \par Threads
/// Not while another thread calls this build. Blocks until the board answers (no time-out).
ZEP3D_API uint32_t ZEP3D1_SetParam(ZEP3D_PARAM* param);

/// Placeholder: does nothing and ignores its arguments.
/// \param buffer ignored.
/// \param size ignored.
/// \retval ZEP3D_OK always, also before ZEP3D1_Init.
/// \par Threads
/// Any thread. No I/O.
ZEP3D_API uint32_t ZEP3D1_SetRcvBuffer(void* buffer, uint32_t size);

/// Placeholder: reads nothing, and does not write `*value`. (Board registers are read over
/// I2C: ZEP3D1_I2COneBlockWrite of the register address, then ZEP3D1_I2COneBlockRead.)
/// \param address ignored.
/// \param value ignored; not written.
/// \retval ZEP3D_OK a device record exists.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \par Threads
/// Any thread. No I/O.
ZEP3D_API uint32_t ZEP3D1_ReadReg(uint32_t address, uint32_t* value);

/// Placeholder: writes nothing. (Board registers are written over I2C with
/// ZEP3D1_I2COneBlockWrite.)
/// \param address ignored.
/// \param value ignored.
/// \retval ZEP3D_OK a device record exists.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \par Threads
/// Any thread. No I/O.
ZEP3D_API uint32_t ZEP3D1_WriteReg(uint32_t address, uint32_t value);

/// \}

/**
 * \defgroup zep3d_monitor Monitor stream
 * \brief Live frames: start the stream with a cut window, fetch each frame's header and bytes,
 *        stop.
 *
 * Per frame: when ZEP3D1_GetStatus2 reports ::ZEP3D_FRAME_STATE_READY, ZEP3D1_MonGetHeader,
 * then ZEP3D1_MonGetFrame with a size computed from the header (width × height × 2 bytes for
 * the 4:2:2 picture types, rounded up to a multiple of 64 as the viewer does). The library
 * keeps no stream state: whether the board streams is the board's state.
 * \{
 */

/// Starts the monitor stream with a cut window.
/// \param param the window, sent unchecked.
/// \retval ZEP3D_OK the board started the stream.
/// \retval ZEP3D_ERR_PARAMETER `param` is null.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the board's status or an errno.
/// \par Threads
/// Not while another thread calls this build. Blocks until the board answers (no time-out).
ZEP3D_API uint32_t ZEP3D1_MonStart(const ZEP3D_MON_PARAM* param);

/// Stops the monitor stream. Frames still waiting may be fetched after it.
/// \retval ZEP3D_OK the board stopped the stream.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the board's status or an errno.
/// \par Threads
/// Not while another thread calls this build. Blocks until the board answers (no time-out).
ZEP3D_API uint32_t ZEP3D1_MonStop(void);

/// Reads the header of the frame that waits.
/// \param[out] header receives ten words (40 bytes), whatever the size of the caller's buffer;
///                    untouched on failure. A header of width or height 0 is handed out as it
///                    is, with ::ZEP3D_OK: the caller treats it as no usable frame.
/// \retval ZEP3D_OK `header` is filled in.
/// \retval ZEP3D_ERR_DEVICE alone: empty payload; OR-ed with a status or errno: refused or
///                          failed.
/// \retval ZEP3D_ERR_PARAMETER `header` is null.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \par Threads
/// Not while another thread calls this build. Blocks until the board answers (no time-out).
ZEP3D_API uint32_t ZEP3D1_MonGetHeader(ZEP3D_FRAME_HEADER* header);

/// Fetches the bytes of the frame that waits, straight into the caller's buffer.
///
/// Sends the frame command, then reads the data pipe in chunks of its max transfer size. A
/// chunk that comes back short ends the read, except a full-size chunk that returns exactly
/// 0xFFE00 bytes, which goes on; a frame shorter than `size` is not an error.
/// \param[out] buffer receives the frame's bytes as the board sends them.
/// \param size bytes to read at most (not 0).
/// \param[out] got set to 0 first, then to the bytes placed in `buffer`; compare it with
///                 the size expected.
/// \retval ZEP3D_OK the read ended; `got` tells how much arrived.
/// \retval ZEP3D_ERR_PARAMETER `buffer` or `got` null, or `size` 0.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the board's status or an errno.
/// \par Threads
/// Not while another thread calls this build. The command and the read are two holds of the
/// board's lock; each blocks until the board answers or sends (no time-out).
/// \par Beyond the bare board protocol
/// A read that ends on a short chunk counts that chunk's bytes in `got` (a count of whole chunks
/// would leave it out); a read that brings no bytes never continues; after a read that ends on
/// exactly one max packet, the zero-length packet is drained, giving up after 4096 full packets.
ZEP3D_API uint32_t ZEP3D1_MonGetFrame(void* buffer, uint32_t size, uint32_t* got);

/// \}

/**
 * \defgroup zep3d_recording Recording
 * \brief Frames recorded into the board's memory, fetched afterwards and rebuilt in place.
 *
 * Order: ZEP3D1_RecStart, later ZEP3D1_RecStop, then ZEP3D1_RecGetHeader (which announces the
 * index size), then ZEP3D1_RecGetFrames. The index size lives in the build's board table,
 * shared by every process that loads the build: one process at a time fetches a recording.
 * \{
 */

/// Starts recording into the board's memory.
/// \param param three words sent unchanged, in order (their meaning is the board's).
/// \retval ZEP3D_OK the board started recording.
/// \retval ZEP3D_ERR_PARAMETER `param` is null.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the board's status or an errno.
/// \par Threads
/// Not while another thread calls this build. Blocks until the board answers (no time-out).
ZEP3D_API uint32_t ZEP3D1_RecStart(const uint32_t* param);

/// Stops recording.
/// \retval ZEP3D_OK the board stopped recording.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the board's status or an errno.
/// \par Threads
/// Not while another thread calls this build. Blocks until the board answers (no time-out).
ZEP3D_API uint32_t ZEP3D1_RecStop(void);

/// Reads the recording's header and keeps its index size (ZEP3D_REC_HEADER::IndexSize) in the
/// build's board table for ZEP3D1_RecGetFrames; the kept size is 0 when the call fails.
/// \param[out] header receives the 24-byte record (byte 19 is not written).
/// \retval ZEP3D_OK `header` is filled in.
/// \retval ZEP3D_ERR_DEVICE alone: empty payload; OR-ed with a status or errno: refused or
///                          failed.
/// \retval ZEP3D_ERR_PARAMETER `header` is null.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \par Threads
/// Not while another thread calls this build. Blocks until the board answers (no time-out).
ZEP3D_API uint32_t ZEP3D1_RecGetHeader(ZEP3D_REC_HEADER* header);

/// Fetches the recorded memory into `buffer`, then reads the recording index from the board
/// (I2C slave 12) and rebuilds each recorded frame in place.
///
/// Frame slots lie in two banks: the 1st, 3rd, 5th … frame from offset 0, the 2nd, 4th … from
/// offset 64 MiB (0x4000000), each slot as long as its index entry says plus 64 bytes. Each
/// slot gets the first 16 bytes of its entry and a JPEG end-of-image marker (0xFF 0xD9) at the
/// end of its data; the last slot's first byte gets bit 7. An index size of 0 (no
/// ZEP3D1_RecGetHeader before) rebuilds nothing. Every index entry walked takes 32 bytes off
/// the index size kept in the board table.
/// \param[in,out] buffer receives the recorded memory; to hold every slot of a recording of two
///                       frames or more it reaches past 64 MiB.
/// \param size the buffer's size in bytes (not 0).
/// \param[out] got set to 0 first, then to the bytes of recorded memory read.
/// \retval ZEP3D_OK read and rebuilt.
/// \retval ZEP3D_ERR_PARAMETER `buffer` or `got` null, or `size` 0.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the board's status or an errno of the command, the read
///                          or an index transfer (after a failed index transfer the buffer
///                          holds the memory as read, nothing rebuilt); OR-ed with `EPROTO`
///                          when the command pipe's packets are too small to carry an index
///                          chunk.
/// \par Threads
/// Not while another thread calls this build, nor while another process fetches a recording
/// through the same build. The command, the read (short chunks do not end it; only an empty
/// one, the full size or a failure does) and each index transfer are separate holds of the
/// board's lock; each blocks until the board answers (no time-out).
/// \par Beyond the bare board protocol
/// The index's sizes are the board's words: nothing is written outside `buffer` (slots and
/// markers beyond it are left out, where a plain walk of the index would write them), and the index is read
/// only as far as the walk into `size` bytes can use it, so that the announced size sizes
/// neither the allocation nor the number of transfers.
ZEP3D_API uint32_t ZEP3D1_RecGetFrames(uint8_t* buffer, uint32_t size, uint32_t* got);

/// \}

/**
 * \defgroup zep3d_i2c I2C
 * \brief Transfers on the board's I2C bus (the camera, the board's own controller at 0x08).
 *
 * Each function is one command, run by the board; the library adds framing and length limits,
 * what the bus does is the board's. Block limits follow from the command-out pipe's max packet
 * size M (512 on a high-speed board): a block write carries at most M − 78 data bytes (434), a
 * block read asks for at most M − 70 (442); before the first open M is 0 and every block
 * transfer with data is refused. A register read as the viewer makes it is a block write of
 * the register address with options 0x80000000, then a block read with options 0x80000000;
 * a register write is one block write of the address and the values with options 0. The two
 * halves of a register read are separate commands: a program that needs them undisturbed by its
 * own threads holds its own lock around both.
 * \{
 */

/// Starts the board's I2C bus handling.
/// \param mode 0, 1 or 2 (the board's meaning).
/// \retval ZEP3D_OK the board took the command.
/// \retval ZEP3D_ERR_PARAMETER `mode` above 2.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the board's status or an errno.
/// \par Threads
/// Not while another thread calls this build. Blocks until the board answers (no time-out).
ZEP3D_API uint32_t ZEP3D1_I2CStart(uint32_t mode);

/// Stops the board's I2C bus handling.
/// \retval ZEP3D_OK the board took the command.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the board's status or an errno.
/// \par Threads
/// Not while another thread calls this build. Blocks until the board answers (no time-out).
ZEP3D_API uint32_t ZEP3D1_I2CStop(void);

/// Sends one word for a one-byte write.
/// \param word passed to the board unchanged; its packing is the board's.
/// \retval ZEP3D_OK the board took the command.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the board's status (a bus error) or an errno.
/// \par Threads
/// Not while another thread calls this build. Blocks until the board answers (no time-out).
ZEP3D_API uint32_t ZEP3D1_I2COneByteWrite(uint32_t word);

/// Sends one word for a one-byte read and hands out the value read.
/// \param word passed to the board unchanged; its packing is the board's.
/// \param[out] value receives the value; left as it was when the answer has no payload.
/// \retval ZEP3D_OK done (also with no payload).
/// \retval ZEP3D_ERR_PARAMETER `value` is null.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the board's status (a bus error) or an errno.
/// \par Threads
/// Not while another thread calls this build. Blocks until the board answers (no time-out).
ZEP3D_API uint32_t ZEP3D1_I2COneByteRead(uint32_t word, uint32_t* value);

/// Writes a block of bytes to an I2C slave.
/// \param slave the 7-bit slave address, 0 to 127.
/// \param length data bytes, 0 to M − 78 (434 on a high-speed board); 0 sends none.
/// \param options passed to the board unchanged (0 for a register write, 0x80000000 for the
///                register address that precedes a register read).
/// \param data `length` bytes, as they go on the bus.
/// \retval ZEP3D_OK the board wrote the block.
/// \retval ZEP3D_ERR_PARAMETER `data` null, `length` over the limit, or `slave` above 127.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the board's status (a bus error) or an errno.
/// \par Threads
/// Not while another thread calls this build. Blocks until the board answers (no time-out).
ZEP3D_API uint32_t ZEP3D1_I2COneBlockWrite(uint32_t slave, uint32_t length, uint32_t options,
                                           const uint8_t* data);

/// Reads a block of bytes from an I2C slave.
/// \param slave the 7-bit slave address, 0 to 127.
/// \param length bytes wanted, up to M − 70 (442 on a high-speed board).
/// \param options passed to the board unchanged (0x80000000 for a register read).
/// \param[out] data receives the bytes the board read: as many as its answer counts, never more
///                  than `length` nor more than the answer brought; the rest is left as it was.
/// \retval ZEP3D_OK bytes were read.
/// \retval ZEP3D_ERR_PARAMETER `data` null, `length` over the limit, or `slave` above 127.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE alone: the board read nothing (count 0); OR-ed with a status or
///                          errno: refused (a bus error) or failed.
/// \par Threads
/// Not while another thread calls this build. Blocks until the board answers (no time-out).
/// \par Beyond the bare board protocol
/// The count in the answer is the board's word: bytes are copied only as far as asked for and
/// as far as the answer arrived.
ZEP3D_API uint32_t ZEP3D1_I2COneBlockRead(uint32_t slave, uint32_t length, uint32_t options,
                                          uint8_t* data);

/// Reads a block of bytes from an I2C slave with an extra word (the extended read); otherwise
/// as ZEP3D1_I2COneBlockRead.
/// \param slave the 7-bit slave address, 0 to 127.
/// \param extra passed to the board unchanged, between `slave` and `length`.
/// \param length bytes wanted, up to M − 70 (442 on a high-speed board).
/// \param options passed to the board unchanged.
/// \param[out] data receives the bytes read, as ZEP3D1_I2COneBlockRead.
/// \retval ZEP3D_OK bytes were read.
/// \retval ZEP3D_ERR_PARAMETER `data` null, `length` over the limit, or `slave` above 127.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE alone: the board read nothing; OR-ed with a status or errno:
///                          refused or failed.
/// \par Threads
/// Not while another thread calls this build. Blocks until the board answers (no time-out).
/// \par Beyond the bare board protocol
/// As ZEP3D1_I2COneBlockRead: never copies more than asked for or than arrived.
ZEP3D_API uint32_t ZEP3D1_I2COneBlockReadEx(uint32_t slave, uint32_t extra, uint32_t length,
                                            uint32_t options, uint8_t* data);

/// Writes a buffer of bytes through the board's I2C buffer command. It has no limit of its own:
/// its command block is split into transfers as large as the pipe takes.
/// \param length data bytes, up to 2^32 − 129.
/// \param options passed to the board unchanged.
/// \param data `length` bytes.
/// \retval ZEP3D_OK the board took the buffer.
/// \retval ZEP3D_ERR_PARAMETER `data` null, or `length` too close to 4 GiB to frame.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the board's status or an errno (`ENOMEM` when the block
///                          cannot be allocated).
/// \par Threads
/// Not while another thread calls this build. Blocks until the board answers (no time-out).
ZEP3D_API uint32_t ZEP3D1_I2CBufferWrite(uint32_t length, uint32_t options, const uint8_t* data);

/// \}

/**
 * \defgroup zep3d_update Updates
 * \brief Loading the board's firmware, its USB controller's firmware, its FPGA and its PLL.
 *
 * The four image updates announce the image (its type in the top two bits of a word, its size
 * in the 30 low bits) on the command pipes, then write the image on the data pipes, padded
 * to a multiple of 64 bytes. The library neither parses the image nor reads the board's verdict
 * back: success means the image was written. A failure while writing leaves the board with a
 * partial image; nothing is retried.
 * \{
 */

/// Loads the board's firmware image (image type 0).
/// \param image the image's bytes, as read from its file.
/// \param size the image's size in bytes, below 2^30.
/// \retval ZEP3D_OK the image was written.
/// \retval ZEP3D_ERR_PARAMETER `image` null, or `size` 2^30 or more.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the board's status (announcement refused, nothing
///                          written) or an errno (`ENOMEM`: no room for the padded copy).
/// \par Threads
/// Not while another thread calls this build. The announcement and the image are two holds of
/// the board's lock; the write blocks until the board has taken every byte (no time-out).
/// \par Beyond the bare board protocol
/// Sizes of 2^30 or more are refused instead of spilling into the image-type bits.
ZEP3D_API uint32_t ZEP3D1_FirmwareUpdate(const uint8_t* image, uint32_t size);

/// Loads the board's FPGA configuration image (image type 2, bit 31 set); as
/// ZEP3D1_FirmwareUpdate.
/// \param image the image's bytes.
/// \param size the image's size in bytes, below 2^30.
/// \retval ZEP3D_OK the image was written.
/// \retval ZEP3D_ERR_PARAMETER `image` null, or `size` 2^30 or more.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the board's status or an errno.
/// \par Threads
/// As ZEP3D1_FirmwareUpdate.
/// \par Beyond the bare board protocol
/// Sizes of 2^30 or more are refused.
ZEP3D_API uint32_t ZEP3D1_FpgaUpdate(const uint8_t* image, uint32_t size);

/// Loads the board's PLL configuration image (image type 3, bits 31 and 30 set); as
/// ZEP3D1_FirmwareUpdate.
/// \param image the image's bytes.
/// \param size the image's size in bytes, below 2^30.
/// \retval ZEP3D_OK the image was written.
/// \retval ZEP3D_ERR_PARAMETER `image` null, or `size` 2^30 or more.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the board's status or an errno.
/// \par Threads
/// As ZEP3D1_FirmwareUpdate.
/// \par Beyond the bare board protocol
/// Sizes of 2^30 or more are refused.
ZEP3D_API uint32_t ZEP3D1_PllUpdate(const uint8_t* image, uint32_t size);

/// Sets the board's PLL from a settings record, in one command.
/// \param pll the record: its signature must read "PLL"; the settings and the settings word are
///            sent as they are (already in the board's byte order).
/// \retval ZEP3D_OK the board took the settings.
/// \retval ZEP3D_ERR_PARAMETER `pll` null or without the signature.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the board's status or an errno.
/// \par Threads
/// Not while another thread calls this build. Blocks until the board answers (no time-out).
ZEP3D_API uint32_t ZEP3D1_PllSet(const ZEP3D_PLL_DATA* pll);

/// Loads the firmware of the board's USB controller (image type 1, bit 30 set); as
/// ZEP3D1_FirmwareUpdate.
/// \param image the image's bytes.
/// \param size the image's size in bytes, below 2^30.
/// \retval ZEP3D_OK the image was written.
/// \retval ZEP3D_ERR_PARAMETER `image` null, or `size` 2^30 or more.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the board's status or an errno.
/// \par Threads
/// As ZEP3D1_FirmwareUpdate.
/// \par Beyond the bare board protocol
/// Sizes of 2^30 or more are refused.
ZEP3D_API uint32_t ZEP3D1_Fx3FirmUpdate(const uint8_t* image, uint32_t size);

/// Placeholder: does nothing and ignores its arguments.
/// \param image ignored.
/// \param size ignored.
/// \retval ZEP3D_ERR_PARAMETER always, also before ZEP3D1_Init.
/// \par Threads
/// Any thread. No I/O.
ZEP3D_API uint32_t ZEP3D1_ReconfFpgaupdate(const uint8_t* image, uint32_t size);

/// \}

/**
 * \defgroup zep3d_utilities Board utilities
 * \brief A GPIO port, and the board's USB descriptors.
 * \{
 */

/// Reads or writes one GPIO port of the board.
/// \param operation ::ZEP3D_GPIO_READ or ::ZEP3D_GPIO_WRITE.
/// \param port the port (the board's numbering), passed unchanged.
/// \param[in,out] value for a write, the value to write; for a read, receives the value (left
///                      as it was when the answer has no payload).
/// \retval ZEP3D_OK done.
/// \retval ZEP3D_ERR_PARAMETER `value` null, or `operation` other than 0 or 1.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the board's status or an errno.
/// \par Threads
/// Not while another thread calls this build. Blocks until the board answers (no time-out).
ZEP3D_API uint32_t ZEP3D1_GpioAcc(uint32_t operation, uint32_t port, uint32_t* value);

/// Asks the driver for one kind of the board's USB descriptors and reports whether they could
/// be read; the bytes are not handed out. With ::ZEP3D_DESC_STRINGS the string descriptors are
/// read from index 0 on until an empty one (or index 255).
/// \param kind ::ZEP3D_DESC_DEVICE, ::ZEP3D_DESC_CONFIGURATION, ::ZEP3D_DESC_INTERFACE or
///             ::ZEP3D_DESC_STRINGS.
/// \retval ZEP3D_OK the descriptors could be read.
/// \retval ZEP3D_ERR_PARAMETER `kind` above 3.
/// \retval ZEP3D_ERR_NOT_INITIALIZED no device record.
/// \retval ZEP3D_ERR_DEVICE OR-ed with the system error of the driver's refusal (`EBADF` before
///                          the first open).
/// \par Threads
/// Not while another thread calls this build: it takes no lock. Asks the driver only, not the
/// board's command channel.
ZEP3D_API uint32_t ZEP3D1_GetUSBDesc(uint32_t kind);

/// \}

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) && !ZEP3D_SLOT_DECLARED_1_
/// \ingroup zep3d_declaring
/// The exported empty class of a build (`CZEP3D1` of slot 1, `CZEP3D2` of slot 2, …): no data,
/// no behaviour. Exported for programs written against the original library's class; nothing
/// needs it.
class CZEP3D1 {
public:
    /// Makes the empty object.
    CZEP3D1();
    /// Copies nothing.
    /// \param other the object assigned from.
    /// \return this object.
    CZEP3D1& operator=(const CZEP3D1& other);
};
#endif

#endif /* ZEP3D_DOXYGEN */

#endif /* ZEP3D_H */
