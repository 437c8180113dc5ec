// SPDX-License-Identifier: LGPL-2.1-or-later
/* zep3d.h - public interface of the ZEP3D<n> device library (one build per board slot n = 1..4).
 *
 * Records and result codes are declared once; ZEP3D_DECLARE_SLOT(n) declares the exports of the
 * slot-n build, so one program can declare (and link) all four builds side by side. Building
 * against build n through its pkg-config file (zep3d<n>) or CMake target (ZEP3D::ZEP3D<n>)
 * declares slot n; so does ZEP3D_DECLARE_ALL(n), and ZEP3D_ALL_SLOTS declares all four.
 * Works from C and C++. Records hold 32-bit words in host byte order.
 */
#ifndef ZEP3D_H
#define ZEP3D_H

#include <stdint.h>

#if defined(ZEP3D_BUILDING) && !defined(_WIN32)
#define ZEP3D_API __attribute__((visibility("default")))
#else /* the Windows DLLs export what their module definition lists */
#define ZEP3D_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
#define ZEP3D_OK 0x00000001u
#define ZEP3D_ERR_NO_DEVICE 0xF0000001u
#define ZEP3D_ERR_IN_USE 0xF0000002u
#define ZEP3D_ERR_NOT_INITIALIZED 0xF0000003u
#define ZEP3D_ERR_PARAMETER 0xF0000004u
/* OR-ed with an errno value of a failed transfer or with the board's status word;
 * the value alone means the board answered with an empty payload where data was expected. */
#define ZEP3D_ERR_DEVICE 0xE0000000u

#define ZEP3D_IS_DEVICE_ERROR(r) (((r)&0xF0000000u) == ZEP3D_ERR_DEVICE)

/* Open modes. */
#define ZEP3D_MODE_1 1u
#define ZEP3D_MODE_2 2u

/* Status record (payload of the status command). */
typedef struct ZEP3D_STATUS {
    uint32_t StatusBA;
    uint32_t HwVersion;
    uint32_t FwVersion;
    uint32_t StatusOP;
    uint32_t BoardNo;
    uint32_t OrgSizeW;
    uint32_t OrgSizeH;
    uint32_t CutX;
    uint32_t CutY;
    uint32_t CutSizeW;
    uint32_t CutSizeH;
    uint32_t Reserved;
} ZEP3D_STATUS;

/* Parameter record; Mask may hold only the bits 0x01, 0x02, 0x04, 0x20 and 0x40. */
typedef struct ZEP3D_PARAM {
    uint32_t Mask;
    uint32_t Value1;
    uint32_t Value2;
    uint32_t Value3;
    uint32_t Value4;
    uint32_t Value5;
} ZEP3D_PARAM;

/* Frame state, the one word GetStatus2 reports. */
#define ZEP3D_FRAME_STATE_STOPPED 0u /* no stream runs */
#define ZEP3D_FRAME_STATE_WAITING 1u /* the stream runs, no frame waits yet */
#define ZEP3D_FRAME_STATE_READY 2u   /* a frame waits: read its header, then its bytes */

/* Picture types: a board's code for the byte order of its packed 4:2:2 pixel pairs, two bytes
 * per pixel. Codes 3 and 10 are read in Y0 U Y1 V order, every other code in U Y0 V Y1 order. */
#define ZEP3D_PICTURE_UYVY 0
#define ZEP3D_PICTURE_YUY2 3
#define ZEP3D_PICTURE_UYVY16 8
#define ZEP3D_PICTURE_YUY216 10
/* A picture of one byte per pixel: its frames are width x height bytes long. */
#define ZEP3D_PICTURE_ONE_BYTE 2

/* Cut window of the monitor stream. */
typedef struct ZEP3D_MON_PARAM {
    uint32_t CutX;
    uint32_t CutY;
    uint32_t CutSizeW;
    uint32_t CutSizeH;
} ZEP3D_MON_PARAM;

/* Monitor frame header: ten words; a caller may pass a larger buffer, only ten words are written.
 */
typedef struct ZEP3D_FRAME_HEADER {
    uint32_t Word0;
    uint32_t Word1;
    uint32_t Word2;
    uint32_t Word3;
    uint32_t Word4;
    uint32_t Word5;
    uint32_t MonSizeW;
    uint32_t MonSizeH;
    uint32_t FrameRate100; /* frames per second times 100 */
    uint32_t Dropped;      /* frames the board dropped since the previous header */
} ZEP3D_FRAME_HEADER;

/* Recording header: packed 24-byte record with fixed (partly unaligned) offsets. */
#pragma pack(push, 1)
typedef struct ZEP3D_REC_HEADER {
    uint32_t Word0;     /* offset 0 */
    uint32_t Word1;     /* offset 4 */
    uint8_t Byte8;      /* offset 8 */
    uint8_t Byte9;      /* offset 9 */
    uint16_t Half10;    /* offset 10 */
    uint8_t Byte12;     /* offset 12 */
    uint32_t Word13;    /* offset 13 */
    uint16_t Half17;    /* offset 17 */
    uint8_t Unused19;   /* offset 19, not written */
    uint32_t IndexSize; /* offset 20: bytes of recording index on the board */
} ZEP3D_REC_HEADER;
#pragma pack(pop)

/* PLL settings record (at least 320 bytes). */
typedef struct ZEP3D_PLL_DATA {
    uint8_t Reserved0[260];
    char Signature[3]; /* 'P', 'L', 'L' */
    uint8_t Reserved1[29];
    uint8_t Settings[24];    /* in the board's byte order */
    uint8_t SettingsWord[4]; /* in the board's byte order */
} ZEP3D_PLL_DATA;

#ifdef __cplusplus
#define ZEP3D_STATIC_ASSERT static_assert
#else
#define ZEP3D_STATIC_ASSERT _Static_assert
#endif
ZEP3D_STATIC_ASSERT(sizeof(ZEP3D_STATUS) == 48, "status record is 12 words");
ZEP3D_STATIC_ASSERT(sizeof(ZEP3D_FRAME_HEADER) == 40, "frame header is 10 words");
ZEP3D_STATIC_ASSERT(sizeof(ZEP3D_REC_HEADER) == 24, "recording header is 24 bytes");
ZEP3D_STATIC_ASSERT(sizeof(ZEP3D_PLL_DATA) == 320, "PLL record is 320 bytes");

/* GetUSBDesc kinds. */
#define ZEP3D_DESC_DEVICE 0u
#define ZEP3D_DESC_CONFIGURATION 1u
#define ZEP3D_DESC_INTERFACE 2u
#define ZEP3D_DESC_STRINGS 3u

/* GpioAcc operations. */
#define ZEP3D_GPIO_READ 0u
#define ZEP3D_GPIO_WRITE 1u

/* Bytes of the version text GetVersion copies: the caller's buffer must hold this many. */
#define ZEP3D_VERSION_TEXT_SIZE 256u

/* Declares the exports of the slot-n build (prefix ZEP3D<n>_). GetVersion copies all
 * ZEP3D_VERSION_TEXT_SIZE bytes of the version text, zero-filled after its end, into `text`,
 * which the caller provides with at least that many bytes. */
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
/* The exported empty class of each build: a default constructor and a copy assignment. */
#define ZEP3D_DECLARE_CLASS(n)                        \
    class ZEP3D_API CZEP3D##n {                       \
    public:                                           \
        CZEP3D##n();                                  \
        CZEP3D##n& operator=(const CZEP3D##n& other); \
    };
#else
#define ZEP3D_DECLARE_CLASS(n)
#endif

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

/* ZEP3D_DECLARE_ALL(n) declares slot n's exports and class unless this header has declared them
 * already, so a program may name the slots it uses whatever its build flags declare. */
#define ZEP3D_PASTE2_(a, b) a##b
#define ZEP3D_PASTE_(a, b) ZEP3D_PASTE2_(a, b)
#define ZEP3D_DECLARE_WHEN_0(n) ZEP3D_DECLARE_SLOT_AND_CLASS_(n)
#define ZEP3D_DECLARE_WHEN_1(n)
#define ZEP3D_DECLARE_ALL_(n) ZEP3D_PASTE_(ZEP3D_DECLARE_WHEN_, ZEP3D_SLOT_DECLARED_##n##_)(n)
#define ZEP3D_DECLARE_ALL(n) ZEP3D_DECLARE_ALL_(n)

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

#endif /* ZEP3D_H */
