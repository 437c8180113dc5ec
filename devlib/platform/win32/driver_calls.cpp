// SPDX-License-Identifier: LGPL-2.1-or-later
// The system's Win32 calls behind the Windows driver binding, and the binding as the default
// driver port of the Windows build.
#include <windows.h>
// After windows.h, which it needs.
#include <setupapi.h>

#include <cstdio>
#include <new>
#include <vector>

#include "devlib/port/default_port.h"
#include "devlib/port/windows_binding.h"

namespace zep3d::lib::win {
namespace {

// Supplies the Win32 side of the driver binding: looking up an interface path by class and
// position, opening it, and running overlapped control requests on it. The functions are collected
// in one DriverCalls table, which DefaultDriverPort hands to MakeWindowsPort. A failed call leaves
// its reason in the thread's last error, to be read through SysLastError before another system
// call replaces it; InterfacePath returns its error directly. This check guarantees that an
// OVERLAPPED fits the opaque storage that SysDeviceIoControl builds it in.
static_assert(sizeof(OVERLAPPED) <= sizeof(OverlappedStorage));

// "688450c4-4f90-40d2-871b-359b8d6e3f65" as a GUID.
bool ParseGuid(const char* text, GUID& guid) {
    unsigned long d1;
    unsigned d2, d3, b[8];
    // The last eight bytes are read one by one because Data4 is a byte array: in the example
    // above, 871b-359b8d6e3f65 gives b[0] = 0x87, b[1] = 0x1b, up to b[7] = 0x65. All 11 fields
    // must convert.
    int n = std::sscanf(text, "%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &d1, &d2, &d3, &b[0], &b[1],
                        &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
    if (n != 11) return false;
    guid.Data1 = d1;
    guid.Data2 = static_cast<unsigned short>(d2);
    guid.Data3 = static_cast<unsigned short>(d3);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<unsigned char>(b[i]);
    return true;
}

// Writes path only on success. A position past the last present interface makes the enumeration
// fail, and that system error is returned.
uint32_t InterfacePath(const char* classGuid, unsigned position, std::string& path) {
    GUID guid;
    if (!ParseGuid(classGuid, guid)) return ERROR_INVALID_PARAMETER;
    HDEVINFO set =
        SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return GetLastError();
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    uint32_t error = 0;
    DWORD size = 0;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &guid, position, &data)) {
        error = GetLastError();
    } else if (SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &size, nullptr) ||
               GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        // The first call only asks for the size; anything but "too small" ends the lookup.
        error = GetLastError() ? GetLastError() : ERROR_INVALID_DATA;
    } else {
        std::vector<unsigned char> buffer(size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
        // cbSize is the size of the fixed structure, not of the buffer; the call rejects any other
        // value.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size, nullptr, nullptr))
            path = detail->DevicePath;
        else
            error = GetLastError();
    }
    // Every path after the set is opened ends here. The error was saved earlier, since this call
    // may change the last error.
    SetupDiDestroyDeviceInfoList(set);
    return error;
}

Handle SysCreateFile(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    // Failure becomes null, as with SysCreateEvent, so one test serves both kinds of handle.
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

Handle SysCreateEvent() { return CreateEventA(nullptr, FALSE, TRUE, nullptr); }

bool SysDeviceIoControl(Handle device, uint32_t code, const void* input, uint32_t inputLength,
                        void* output, uint32_t outputLength, uint32_t* bytes, Handle event,
                        OverlappedStorage* overlapped) {
    // The storage must stay in place until the request completes, because the system writes its
    // outcome there. A false return with ERROR_IO_PENDING means started, not failed.
    auto* ov = new (overlapped->bytes) OVERLAPPED{};  // offsets zero
    ov->hEvent = event;
    DWORD count = 0;
    BOOL ok = DeviceIoControl(device, code, const_cast<void*>(input), inputLength, output,
                              outputLength, &count, ov);
    *bytes = count;
    return ok;
}

bool SysGetOverlappedResult(Handle device, OverlappedStorage* overlapped, uint32_t* bytes) {
    DWORD count = 0;
    // TRUE makes the call wait for a pending request to finish.
    BOOL ok =
        GetOverlappedResult(device, reinterpret_cast<OVERLAPPED*>(overlapped->bytes), &count, TRUE);
    *bytes = count;
    return ok;
}

uint32_t SysLastError() { return GetLastError(); }
void SysCloseHandle(Handle handle) { CloseHandle(handle); }

}  // namespace

const DriverCalls& SystemDriverCalls() {
    static const DriverCalls calls{InterfacePath,      SysCreateFile,          SysCreateEvent,
                                   SysDeviceIoControl, SysGetOverlappedResult, SysLastError,
                                   SysCloseHandle};
    return calls;
}

}  // namespace zep3d::lib::win

namespace zep3d::lib {

DriverPort& DefaultDriverPort() {
    static std::unique_ptr<DriverPort> port = MakeWindowsPort(win::SystemDriverCalls());
    return *port;
}

}  // namespace zep3d::lib
