// SPDX-License-Identifier: LGPL-2.1-or-later
// A scripted stand-in for one slot's library build: recorded calls, results set by each test.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "viewer/channel/channel_controller.h"

namespace zep3d::viewer::test {

// One fake board behind an export table. The table's plain function pointers reach the
// fake made last that still lives; harnesses are made and destroyed in nested order.
class FakeLibrary {
public:
    FakeLibrary();
    ~FakeLibrary();

    const zep3d::client::Library& Exports() const;
    std::vector<std::string> Calls() const;
    void ClearCalls();
    // Calls whose text starts with `prefix`.
    int CountCalls(const std::string& prefix) const;

    // Enumeration: the count query reports boards.size() unless countOverride is set.
    std::vector<uint32_t> boards;
    int64_t countOverride = -1;
    uint32_t enumCountResult = ZEP3D_OK;
    uint32_t enumListResult = ZEP3D_OK;
    uint32_t openResult = ZEP3D_OK;
    uint32_t closeResult = ZEP3D_OK;
    uint32_t setParamResult = ZEP3D_OK;
    uint32_t busResetResult = ZEP3D_OK;
    uint32_t monStartResult = ZEP3D_OK;
    uint32_t monStopResult = ZEP3D_OK;
    uint32_t i2cWriteResult = ZEP3D_OK;
    uint32_t i2cReadResult = ZEP3D_OK;

    // Status: result and input picture size (a picture by default).
    std::function<uint32_t(ZEP3D_STATUS&)> getStatus;
    // Frame state: result and state (a frame ready by default).
    std::function<uint32_t(uint32_t&)> getStatus2;
    // Frame header (640 x 480 by default).
    std::function<uint32_t(ZEP3D_FRAME_HEADER&)> monGetHeader;
    // Frame read: fills `got` (the whole request by default).
    std::function<uint32_t(void*, uint32_t, uint32_t&)> monGetFrame;
    // Bytes the last I2C transfers saw, and what a read hands back.
    std::vector<uint8_t> lastWritten;
    std::vector<uint8_t> readValues;

    void Record(std::string call);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    FakeLibrary* previous_ = nullptr;
};

// The fake installed right now (set by FakeLibrary's constructor).
FakeLibrary& CurrentFake();

// Hex text of a word as the call log writes it.
std::string Hex(uint32_t value);

}  // namespace zep3d::viewer::test
