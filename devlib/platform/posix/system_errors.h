// The system errors the library reports inside ZEP3D_ERR_DEVICE on POSIX systems: errno values.
#pragma once

#include <cerrno>
#include <cstdint>

namespace zep3d::syserr {

inline constexpr uint32_t kInvalidHandle = EBADF;  // no device is open
inline constexpr uint32_t kNoDevice = ENODEV;      // the board went away
inline constexpr uint32_t kIo = EIO;               // a failure that named no error of its own
inline constexpr uint32_t kProtocol = EPROTO;      // the board's answer breaks the protocol
inline constexpr uint32_t kNoMemory = ENOMEM;
inline constexpr uint32_t kAccessDenied = EACCES;

}  // namespace zep3d::syserr
