// SPDX-License-Identifier: LGPL-2.1-or-later
// The Windows driver binding over a fake table of Win32 calls: the exact class, path, control
// codes, buffers and events it passes, and the results and system errors it gives back. Plain
// checks without a test framework, so the same program runs natively and under wine.
#include "devlib/port/windows_binding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devlib/src/system_errors.h"
#include "tests/support/fake_port/fake_port.h"
#include "tests/support/plain_checks.h"
#include "wire/driver_codes.h"
#include "zep3d.h"

namespace {

using zep3d::lib::win::Handle;
using zep3d::lib::win::OverlappedStorage;

// What the fake driver does with the next DeviceIoControl and GetOverlappedResult.
struct Script {
    bool ioOk = true;
    uint32_t ioError = 0;  // noted when ioOk is false
    uint32_t ioBytes = 0;
    bool waitOk = true;
    uint32_t waitError = 0;
    uint32_t waitBytes = 0;
    uint32_t pathError = 0;
    bool createFileOk = true;
    bool createEventOk = true;
    bool singlePairAbsent = false;
    std::vector<uint8_t> interfaceInfo;  // the answer to the pipe query
};

struct Call {
    uint32_t code;
    const void* input;
    uint32_t inputLength;
    void* output;
    uint32_t outputLength;
    Handle event;
    OverlappedStorage* overlapped;
};

Script script;
std::vector<Call> ioCalls;
std::vector<OverlappedStorage*> waits;
std::vector<Handle> closed;
std::string lastClass, lastPath;
unsigned lastPosition = 0;
uint32_t noted = 0;
int eventsMade = 0;

Handle const kDevice = reinterpret_cast<Handle>(0x100);
Handle EventHandle(int n) { return reinterpret_cast<Handle>(static_cast<uintptr_t>(0x200 + n)); }

void Reset() {
    script = {};
    ioCalls.clear();
    waits.clear();
    closed.clear();
    noted = 0;
    eventsMade = 0;
}

uint32_t FakeInterfacePath(const char* cls, unsigned position, std::string& path) {
    lastClass = cls;
    lastPosition = position;
    if (script.pathError) return script.pathError;
    if (script.singlePairAbsent && lastClass == zep3d::wire::driver::kSinglePairClassGuid)
        return 259;
    path = "\\\\?\\usb#vid_0000&pid_0001#" + std::to_string(position);
    return 0;
}
Handle FakeCreateFile(const char* path) {
    lastPath = path;
    if (script.createFileOk) return kDevice;
    noted = 5;  // ERROR_ACCESS_DENIED: another process holds the board
    return nullptr;
}
Handle FakeCreateEvent() {
    if (!script.createEventOk) {
        noted = 8;
        return nullptr;
    }
    return EventHandle(++eventsMade);
}
bool FakeDeviceIoControl(Handle device, uint32_t code, const void* input, uint32_t inputLength,
                         void* output, uint32_t outputLength, uint32_t* bytes, Handle event,
                         OverlappedStorage* overlapped) {
    CHECK(device == kDevice);
    ioCalls.push_back({code, input, inputLength, output, outputLength, event, overlapped});
    *bytes = script.ioBytes;
    if (code == zep3d::wire::driver::kGetInterfaceInfo) {
        *bytes = std::min<uint32_t>(outputLength, script.interfaceInfo.size());
        std::memcpy(output, script.interfaceInfo.data(), *bytes);
        return true;
    }
    if (!script.ioOk) noted = script.ioError;
    return script.ioOk;
}
bool FakeGetOverlappedResult(Handle device, OverlappedStorage* overlapped, uint32_t* bytes) {
    CHECK(device == kDevice);
    waits.push_back(overlapped);
    *bytes = script.waitBytes;
    if (!script.waitOk) noted = script.waitError;
    return script.waitOk;
}
uint32_t FakeLastError() { return noted; }

// The next exchanges fail with `error`; 997 (pending) leaves the result to the wait.
void FailNext(uint32_t error, bool waitOk = true, uint32_t waitError = 0, uint32_t waitBytes = 0) {
    script.ioOk = false;
    script.ioError = error;
    script.waitOk = waitOk;
    script.waitError = waitError;
    script.waitBytes = waitBytes;
}
void FakeCloseHandle(Handle h) { closed.push_back(h); }

const zep3d::lib::win::DriverCalls fakeCalls{
    FakeInterfacePath,       FakeCreateFile, FakeCreateEvent, FakeDeviceIoControl,
    FakeGetOverlappedResult, FakeLastError,  FakeCloseHandle};

std::unique_ptr<zep3d::lib::DeviceHandle> OpenBoard(zep3d::lib::DriverPort& port) {
    uint32_t error = 0;
    auto device = port.OpenDevicePath(zep3d::wire::driver::InterfaceClass::kPrimary, 1, error);
    CHECK(device && error == 0);
    return device;
}

void FindAndOpen() {
    auto port = zep3d::lib::MakeWindowsPort(fakeCalls);
    Reset();
    uint32_t error = 0;
    CHECK(port->FindInterface(zep3d::wire::driver::InterfaceClass::kSinglePair, 2, error));
    CHECK(lastClass == zep3d::wire::driver::kSinglePairClassGuid && lastPosition == 2);

    script.pathError = 259;  // ERROR_NO_MORE_ITEMS: no interface at that position
    CHECK(!port->FindInterface(zep3d::wire::driver::InterfaceClass::kPrimary, 0, error));
    CHECK(error == 259 && lastClass == zep3d::wire::driver::kPrimaryClassGuid);
    CHECK(!port->OpenDevicePath(zep3d::wire::driver::InterfaceClass::kPrimary, 0, error) &&
          error == 259);

    Reset();
    {
        auto device = OpenBoard(*port);
        CHECK(lastPath == "\\\\?\\usb#vid_0000&pid_0001#1" && eventsMade == 1);
    }
    // Closing the device closes its event and its handle.
    CHECK(closed.size() == 2 && closed[0] == EventHandle(1) && closed[1] == kDevice);

    Reset();
    script.createFileOk = false;
    CHECK(!port->OpenDevicePath(zep3d::wire::driver::InterfaceClass::kPrimary, 0, error) &&
          error == 5);
    CHECK(eventsMade == 0 && closed.empty());

    Reset();
    script.createEventOk = false;
    CHECK(!port->OpenDevicePath(zep3d::wire::driver::InterfaceClass::kPrimary, 0, error) &&
          error == 8);
    CHECK(closed.size() == 1 && closed[0] == kDevice);  // the opened device is not leaked
}

void Exchanges() {
    auto port = zep3d::lib::MakeWindowsPort(fakeCalls);
    Reset();
    auto device = OpenBoard(*port);
    uint32_t pipe = 3;
    uint8_t buffer[512];

    // Done at once: the bytes the driver counted, the device's own event, no wait.
    script.ioBytes = 512;
    auto r =
        device->ControlExchange(zep3d::wire::driver::kBulkRead, &pipe, 4, buffer, sizeof buffer);
    CHECK(r.ok && r.bytes == 512 && waits.empty());
    CHECK(ioCalls.size() == 1 && ioCalls[0].code == 0x22204E && ioCalls[0].input == &pipe &&
          ioCalls[0].inputLength == 4 && ioCalls[0].output == buffer &&
          ioCalls[0].outputLength == 512 && ioCalls[0].event == EventHandle(1));

    // Pending, then completed: the wait is on the same overlapped block and gives the count.
    ioCalls.clear();
    FailNext(997, true, 0, 100);
    r = device->ControlExchange(zep3d::wire::driver::kBulkWrite, &pipe, 4, buffer, 100);
    CHECK(r.ok && r.bytes == 100);
    CHECK(waits.size() == 1 && waits[0] == ioCalls[0].overlapped && ioCalls[0].code == 0x222051);

    // Pending, then aborted (a bus reset, the board removed): the wait's error is the result.
    waits.clear();
    FailNext(997, false, 995);
    r = device->ControlExchange(zep3d::wire::driver::kBulkRead, &pipe, 4, buffer, 64);
    CHECK(!r.ok && r.error == 995 && r.bytes == 0);

    // Refused at once: that error, and no wait.
    waits.clear();
    FailNext(31);
    r = device->ControlExchange(zep3d::wire::driver::kGetDeviceDescriptor, nullptr, 0, buffer, 18);
    CHECK(!r.ok && r.error == 31 && waits.empty());

    // A failure that notes no error still carries one.
    FailNext(0);
    r = device->ControlExchange(zep3d::wire::driver::kGetDeviceDescriptor, nullptr, 0, buffer, 18);
    CHECK(!r.ok && r.error != 0);
}

void BusReset() {
    auto port = zep3d::lib::MakeWindowsPort(fakeCalls);
    Reset();
    auto device = OpenBoard(*port);
    // A bus reset may run while another thread waits on the device's event: it uses its own
    // event and closes it afterwards.
    auto r = device->ControlExchange(zep3d::wire::driver::kBusReset, nullptr, 0, nullptr, 0);
    CHECK(r.ok);
    CHECK(ioCalls.size() == 1 && ioCalls[0].code == 0x222031 && ioCalls[0].input == nullptr &&
          ioCalls[0].inputLength == 0 && ioCalls[0].output == nullptr &&
          ioCalls[0].outputLength == 0 && ioCalls[0].event == EventHandle(2));
    CHECK(closed.size() == 1 && closed[0] == EventHandle(2));

    script.createEventOk = false;
    r = device->ControlExchange(zep3d::wire::driver::kBusReset, nullptr, 0, nullptr, 0);
    CHECK(!r.ok && r.error == 8 && ioCalls.size() == 1);
}

// The library over the binding: what the driver does wrong reaches the caller as a device
// error with the system's code, and a count beyond the buffer is never trusted.
void Library() {
    zep3d::lib::InstallDriverPort(zep3d::lib::MakeWindowsPort(fakeCalls));
    Reset();
    script.singlePairAbsent = true;
    script.interfaceInfo = zep3d::lib::test::fake::Bus{}.InterfaceInfo();
    CHECK(ZEP3D1_Init() != nullptr);
    ZEP3D1_DeviceSelect(1u << 16);
    CHECK(ZEP3D1_Open(1) == ZEP3D_OK);

    script.ioBytes = 19;  // one more than the 18-byte device descriptor asked for
    CHECK(ZEP3D1_GetUSBDesc(ZEP3D_DESC_DEVICE) ==
          (ZEP3D_ERR_DEVICE | zep3d::lib::syserr::kProtocol));
    script.ioBytes = 18;
    CHECK(ZEP3D1_GetUSBDesc(ZEP3D_DESC_DEVICE) == ZEP3D_OK);

    FailNext(31);  // ERROR_GEN_FAILURE
    CHECK(ZEP3D1_GetUSBDesc(ZEP3D_DESC_CONFIGURATION) == (ZEP3D_ERR_DEVICE | 31));
    FailNext(997, false, 995);  // pending, then aborted (ERROR_OPERATION_ABORTED)
    CHECK(ZEP3D1_BusReset() == (ZEP3D_ERR_DEVICE | 995));
    script = {};

    CHECK(ZEP3D1_Close(1) == ZEP3D_OK);
    ZEP3D1_End();
    zep3d::lib::InstallDriverPort(nullptr);
}

}  // namespace

int main() {
    FindAndOpen();
    Exchanges();
    BusReset();
    Library();
    return zep3d::test::FinishChecks("windows binding: all checks passed");
}
