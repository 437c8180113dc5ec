// SPDX-License-Identifier: LGPL-2.1-or-later
// The scripted fake library build for controller unit tests.
#include "fake_library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zep3d::viewer::test {
namespace {

// Plays the slot library through plain functions that log each call as text and then return what
// the test scripted. The functions take no context argument, so they find their fake through this
// pointer, which the constructor sets and the destructor puts back. The mutex covers the call log
// only, which lets a test count calls while workers are still making them.
FakeLibrary* current = nullptr;

void* FakeInit() {
    CurrentFake().Record("Init");
    return &CurrentFake();
}
void FakeEnd() { CurrentFake().Record("End"); }

// A null ids pointer makes this the count query, otherwise it is the listing. The log tells the
// two apart as "EnumDevice(count,1)" and "EnumDevice(list,1)".
uint32_t FakeEnumDevice(uint32_t mode, uint32_t* count, uint32_t* ids) {
    FakeLibrary& fake = CurrentFake();
    fake.Record(std::string(ids ? "EnumDevice(list," : "EnumDevice(count,") + std::to_string(mode) +
                ")");
    // A negative countOverride means unset, so a test can script 0 as a real count. The count is
    // written even when the scripted result is an error.
    if (ids == nullptr) {
        *count = fake.countOverride >= 0 ? static_cast<uint32_t>(fake.countOverride)
                                         : static_cast<uint32_t>(fake.boards.size());
        return fake.enumCountResult;
    }
    // As the library does: at most 8 ids, whatever the caller counted before.
    const std::size_t listed = std::min<std::size_t>(fake.boards.size(), 8);
    // The ids keep the order of boards, which decides the winner when several match. They are
    // written even if enumListResult reports a failure.
    std::copy_n(fake.boards.begin(), listed, ids);
    *count = static_cast<uint32_t>(listed);
    return fake.enumListResult;
}

uint32_t FakeDeviceSelect(uint32_t id) {
    CurrentFake().Record("DeviceSelect(" + Hex(id) + ")");
    return id & 0xFFFF;
}
void FakeDeviceRelease() { CurrentFake().Record("DeviceRelease"); }
uint32_t FakeOpen(uint32_t mode) {
    // The call is logged before its result is returned, so failing calls are counted too.
    CurrentFake().Record("Open(" + std::to_string(mode) + ")");
    return CurrentFake().openResult;
}
uint32_t FakeClose(uint32_t mode) {
    CurrentFake().Record("Close(" + std::to_string(mode) + ")");
    return CurrentFake().closeResult;
}
uint32_t FakeSetParam(ZEP3D_PARAM* p) {
    CurrentFake().Record("SetParam(" + Hex(p->Mask) + "," + Hex(p->Value1) + "," + Hex(p->Value2) +
                         "," + Hex(p->Value3) + "," + Hex(p->Value4) + "," + Hex(p->Value5) + ")");
    return CurrentFake().setParamResult;
}
uint32_t FakeGetStatus(ZEP3D_STATUS* status) {
    CurrentFake().Record("GetStatus");
    return CurrentFake().getStatus(*status);
}
uint32_t FakeGetStatus2(uint32_t* state) {
    CurrentFake().Record("GetStatus2");
    // The log's lock is already released here, so a scripted callback may itself call CountCalls
    // to answer according to what has happened so far.
    return CurrentFake().getStatus2(*state);
}
uint32_t FakeBusReset() {
    CurrentFake().Record("BusReset");
    return CurrentFake().busResetResult;
}
uint32_t FakeMonStart(const ZEP3D_MON_PARAM* p) {
    CurrentFake().Record("MonStart(" + std::to_string(p->CutX) + "," + std::to_string(p->CutY) +
                         "," + std::to_string(p->CutSizeW) + "," + std::to_string(p->CutSizeH) +
                         ")");
    return CurrentFake().monStartResult;
}
uint32_t FakeMonStop() {
    CurrentFake().Record("MonStop");
    return CurrentFake().monStopResult;
}
uint32_t FakeMonGetHeader(ZEP3D_FRAME_HEADER* header) {
    CurrentFake().Record("MonGetHeader");
    return CurrentFake().monGetHeader(*header);
}
uint32_t FakeMonGetFrame(void* buffer, uint32_t size, uint32_t* got) {
    CurrentFake().Record("MonGetFrame(" + std::to_string(size) + ")");
    *got = 0;
    // The length is zeroed first, so a callback that leaves it alone reports an empty transfer.
    return CurrentFake().monGetFrame(buffer, size, *got);
}
uint32_t FakeI2CWrite(uint32_t slave, uint32_t length, uint32_t options, const uint8_t* data) {
    FakeLibrary& fake = CurrentFake();
    fake.Record("I2CWrite(" + Hex(slave) + "," + std::to_string(length) + "," + Hex(options) + ")");
    // The bytes are copied because the caller's buffer need not outlive the call. Each write
    // replaces those of the one before.
    fake.lastWritten.assign(data, data + length);
    return fake.i2cWriteResult;
}
uint32_t FakeI2CRead(uint32_t slave, uint32_t length, uint32_t options, uint8_t* data) {
    FakeLibrary& fake = CurrentFake();
    fake.Record("I2CRead(" + Hex(slave) + "," + std::to_string(length) + "," + Hex(options) + ")");
    // Missing values read as zero and surplus ones are ignored: two scripted bytes and a length of
    // 4 give those two bytes and two zeros.
    for (uint32_t i = 0; i < length; ++i) {
        data[i] = i < fake.readValues.size() ? fake.readValues[i] : 0;
    }
    return fake.i2cReadResult;
}

// The exports a channel controller calls; the others stay empty.
constexpr zep3d::client::Library kFakeExports = {
    .slot = 1,
    .Init = FakeInit,
    .End = FakeEnd,
    .EnumDevice = FakeEnumDevice,
    .DeviceSelect = FakeDeviceSelect,
    .DeviceRelease = FakeDeviceRelease,
    .Open = FakeOpen,
    .Close = FakeClose,
    .BusReset = FakeBusReset,
    .GetStatus = FakeGetStatus,
    .GetStatus2 = FakeGetStatus2,
    .SetParam = FakeSetParam,
    .MonStart = FakeMonStart,
    .MonStop = FakeMonStop,
    .MonGetHeader = FakeMonGetHeader,
    .MonGetFrame = FakeMonGetFrame,
    .I2COneBlockWrite = FakeI2CWrite,
    .I2COneBlockRead = FakeI2CRead,
};

}  // namespace

std::string Hex(uint32_t value) {
    char text[16];
    // Eight lower-case digits with leading zeros, so expected texts must match that form:
    // 0x000C0001 becomes "000c0001".
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Needs a living FakeLibrary, as the pointer is null before the first one is made.
FakeLibrary& CurrentFake() { return *current; }

// The defaults describe a board that streams at once: an input picture, a frame ready at each
// look, and reads that deliver the full size without touching the buffer.
FakeLibrary::FakeLibrary() {
    getStatus = [](ZEP3D_STATUS& status) {
        status.OrgSizeW = 2048;
        status.OrgSizeH = 1536;
        return ZEP3D_OK;
    };
    getStatus2 = [](uint32_t& state) {
        state = 2;
        return ZEP3D_OK;
    };
    monGetHeader = [](ZEP3D_FRAME_HEADER& header) {
        header.MonSizeW = 640;
        header.MonSizeH = 480;
        return ZEP3D_OK;
    };
    monGetFrame = [](void*, uint32_t size, uint32_t& got) {
        got = size;
        return ZEP3D_OK;
    };
    // The earlier fake has to be saved before the pointer changes, or the destructor could not
    // bring it back.
    previous_ = current;
    current = this;
}

// Fakes nest: the one made last answers until it goes, then the one before it again.
FakeLibrary::~FakeLibrary() { current = previous_; }

// All fakes share this one table, so the fake that answers is the current one, not necessarily the
// one asked for its exports.
const zep3d::client::Library& FakeLibrary::Exports() const { return kFakeExports; }

void FakeLibrary::Record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

std::vector<std::string> FakeLibrary::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeLibrary::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// Searching backwards from position 0 can match only at the start of the text. A short prefix
// takes in longer names: "GetStatus" also counts the GetStatus2 calls.
int FakeLibrary::CountCalls(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const std::string& c) {
        return c.rfind(prefix, 0) == 0;
    }));
}

}  // namespace zep3d::viewer::test
