// SPDX-License-Identifier: LGPL-2.1-or-later
// The system errors the library reports inside ZEP3D_ERR_DEVICE on POSIX systems: errno values.
#pragma once

#include <cerrno>
#include <cstdint>

namespace zep3d::lib::syserr {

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

}  // namespace zep3d::lib::syserr
