// SPDX-License-Identifier: LGPL-2.1-or-later
// The Win32 calls the Windows driver binding makes, as a table: the library fills it with the
// system's calls, tests with a fake that checks the exact codes and buffers. Portable types
// only, so the binding and its tests build on every system.
#pragma once

#include <cstdint>
#include <string>

namespace zep3d::lib::win {

using Handle = void*;

// Room for the system's overlapped block (32 bytes on 64-bit Windows), owned by the caller for
// the whole of one exchange.
struct OverlappedStorage {
    alignas(8) unsigned char bytes[32];
};

struct DriverCalls {
    // The device path of the present device interface of class `classGuid` (text form, no
    // braces) at `position`: the setup API's enumeration. 0 on success, else the system error.
    uint32_t (*interfacePath)(const char* classGuid, unsigned position, std::string& path);
    // Opens `path` for reading and writing, shared, for overlapped I/O; null on failure.
    Handle (*createFile)(const char* path);
    // An auto-reset event, initially signalled; null on failure.
    Handle (*createEvent)();
    // DeviceIoControl on an overlapped block prepared in `overlapped` with `event`.
    bool (*deviceIoControl)(Handle device, uint32_t code, const void* input, uint32_t inputLength,
                            void* output, uint32_t outputLength, uint32_t* bytes, Handle event,
                            OverlappedStorage* overlapped);
    // GetOverlappedResult, waiting for completion.
    bool (*getOverlappedResult)(Handle device, OverlappedStorage* overlapped, uint32_t* bytes);
    uint32_t (*lastError)();
    void (*closeHandle)(Handle handle);
};

inline constexpr uint32_t kErrorIoPending = 997;  // ERROR_IO_PENDING

// The system's calls; defined only in the Windows build.
const DriverCalls& SystemDriverCalls();

}  // namespace zep3d::lib::win
