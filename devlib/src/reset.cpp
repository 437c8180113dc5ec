// SPDX-License-Identifier: LGPL-2.1-or-later
// Bus reset and device reset.
#include <chrono>
#include <thread>

#include "api.h"
#include "command.h"
#include "reset_pause.h"
#include "devlib/src/system_errors.h"

namespace zep3d::lib {

ResetPause& GetResetPause() {
    static ResetPause pause = [](std::chrono::milliseconds length) {
        std::this_thread::sleep_for(length);
    };
    return pause;
}

}  // namespace zep3d::lib

namespace zep3d::lib::api {

namespace {
constexpr auto kResetSettle = std::chrono::milliseconds(2000);
constexpr auto kReopenPause = std::chrono::milliseconds(1000);
constexpr int kReopenAttempts = 10;
}  // namespace

uint32_t BusReset() {
    ProcessState& p = Process();
    // Without the transfer lock: it is what frees a thread stuck on a stalled board. So it
    // writes nothing into the device record, which that thread (or another reset) may be
    // writing at the same time. The handle mutex keeps the record and its handle from being
    // replaced (Init, End, Open) while the reset uses them.
    std::lock_guard lock(p.handleMutex);
    if (!p.device) return ZEP3D_ERR_NOT_INITIALIZED;
    const DeviceRecord& r = *p.device;
    if (!r.handle) return ZEP3D_ERR_DEVICE | syserr::kInvalidHandle;
    const ExchangeResult result =
        r.handle->ControlExchange(wire::driver::kBusReset, nullptr, 0, nullptr, 0);
    if (!result.ok) return ZEP3D_ERR_DEVICE | (result.error ? result.error : syserr::kIo);
    return ZEP3D_OK;
}

uint32_t DeviceReset() {
    ProcessState& p = Process();
    if (!p.device) return ZEP3D_ERR_NOT_INITIALIZED;
    std::optional<InterfaceClass> cls = ChooseInterfaceClass();
    if (!cls) return ZEP3D_ERR_NOT_INITIALIZED;

    CommandBlock block(wire::kDeviceReset, 0);
    Response response(wire::kHeaderSize);
    (void)Exchange(block, response, ResponseRule::kNotExamined);  // the board resets either way

    ReplaceDeviceRecord(nullptr);
    GetResetPause()(kResetSettle);
    if (!Init()) return ZEP3D_ERR_NOT_INITIALIZED;
    for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
        if (OpenDevicePath(*p.device, *cls, 0)) return ZEP3D_OK;
        GetResetPause()(kReopenPause);
    }
    return ZEP3D_ERR_NO_DEVICE;
}

}  // namespace zep3d::lib::api
