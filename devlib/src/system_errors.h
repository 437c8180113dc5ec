// SPDX-License-Identifier: LGPL-2.1-or-later
// The system errors the library reports inside ZEP3D_ERR_DEVICE: errno values on POSIX systems,
// system error codes on Windows, so that a result never carries an errno number there.
#pragma once

#include <cstdint>
#ifndef _WIN32
#include <cerrno>
#endif

namespace zep3d::lib::syserr {

#ifdef _WIN32
inline constexpr uint32_t kInvalidHandle = 6;  // ERROR_INVALID_HANDLE: no device is open
inline constexpr uint32_t kNoDevice = 1167;    // ERROR_DEVICE_NOT_CONNECTED: the board went away
inline constexpr uint32_t kIo = 1117;         // ERROR_IO_DEVICE: a failure with no error of its own
inline constexpr uint32_t kProtocol = 13;     // ERROR_INVALID_DATA: an answer against the protocol
inline constexpr uint32_t kNoMemory = 8;      // ERROR_NOT_ENOUGH_MEMORY
inline constexpr uint32_t kAccessDenied = 5;  // ERROR_ACCESS_DENIED
inline constexpr uint32_t kCancelled = 995;   // ERROR_OPERATION_ABORTED: ended by a bus reset
inline constexpr uint32_t kTooLarge = 87;     // ERROR_INVALID_PARAMETER: over a transport's limits
inline constexpr uint32_t kBadAddress = 87;   // ERROR_INVALID_PARAMETER: a malformed address
inline constexpr uint32_t kTimedOut = 121;    // ERROR_SEM_TIMEOUT
inline constexpr uint32_t kBusy = 170;        // ERROR_BUSY

// An error number the board simulator sends in its answers (Linux errno values) as the system
// error a Windows driver reports for the same event; anything unlisted is a device I/O error.
inline constexpr uint32_t FromSimulator(uint32_t error) {
    switch (error) {
        case 0:
            return 0;
        case 5:
            return kIo;  // EIO
        case 9:
            return kInvalidHandle;  // EBADF
        case 12:
            return kNoMemory;  // ENOMEM
        case 13:
            return kAccessDenied;  // EACCES
        case 16:
            return kBusy;  // EBUSY
        case 19:
            return kNoDevice;  // ENODEV
        case 22:
            return 87;  // EINVAL: ERROR_INVALID_PARAMETER
        case 71:
            return kProtocol;  // EPROTO
        case 90:
            return kTooLarge;  // EMSGSIZE
        case 108:
            return kNoDevice;  // ESHUTDOWN: the board is going away
        case 110:
            return kTimedOut;  // ETIMEDOUT
        case 125:
            return kCancelled;  // ECANCELED
        default:
            return kIo;
    }
}

#else

inline constexpr uint32_t kInvalidHandle = EBADF;  // no device is open
inline constexpr uint32_t kNoDevice = ENODEV;      // the board went away
inline constexpr uint32_t kIo = EIO;               // a failure that named no error of its own
inline constexpr uint32_t kProtocol = EPROTO;      // the board's answer breaks the protocol
inline constexpr uint32_t kNoMemory = ENOMEM;
inline constexpr uint32_t kAccessDenied = EACCES;
inline constexpr uint32_t kCancelled = ECANCELED;  // a pending exchange ended by a bus reset
inline constexpr uint32_t kTooLarge = EMSGSIZE;    // a request over a transport's limits
inline constexpr uint32_t kBadAddress = EINVAL;    // a malformed driver address setting
inline constexpr uint32_t kBusy = EBUSY;           // another handle has claimed the device

// An error number the board simulator sends in its answers (Linux errno values): unchanged.
inline constexpr uint32_t FromSimulator(uint32_t error) { return error; }

#endif

}  // namespace zep3d::lib::syserr
