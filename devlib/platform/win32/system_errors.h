// The system errors the library reports inside ZEP3D_ERR_DEVICE on Windows: system error codes,
// so that a result never carries an errno number there.
#pragma once

#include <cstdint>

namespace zep3d::syserr {

inline constexpr uint32_t kInvalidHandle = 6;  // ERROR_INVALID_HANDLE: no device is open
inline constexpr uint32_t kNoDevice = 1167;    // ERROR_DEVICE_NOT_CONNECTED: the board went away
inline constexpr uint32_t kIo = 1117;         // ERROR_IO_DEVICE: a failure with no error of its own
inline constexpr uint32_t kProtocol = 13;     // ERROR_INVALID_DATA: an answer against the protocol
inline constexpr uint32_t kNoMemory = 8;      // ERROR_NOT_ENOUGH_MEMORY
inline constexpr uint32_t kAccessDenied = 5;  // ERROR_ACCESS_DENIED

}  // namespace zep3d::syserr
