// SPDX-License-Identifier: LGPL-2.1-or-later
// The USB binding's translation of the driver control codes, over a fake USB device.
#include "devlib/port/usb_binding.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "devlib/src/transport.h"
#include "fake_usb_device.h"
#include "wire/board_protocol.h"

namespace zep3d::lib::test {
namespace {

using namespace wire::driver;
using usb::Endpoint;

// Checks how the handle from MakeUsbHandle turns driver control codes into calls on a USB device.
// A test fills the shared FakeUsbState, opens a handle over a FakeUsbDevice that uses the same
// state, sends codes through ControlExchange, and then looks at the result, the output buffer and
// what the fake recorded. Endpoints are read once, at open, so they must be set before it; answers
// and errors for transfers can be changed later. The mutex in the state matters only where reads
// wait on other threads.
constexpr uint8_t kBulk = 2, kInterrupt = 3;
// The order matters: a pipe's index is its position here, so the requests below use 0 for command
// out, 1 for command in, 2 for data out and 3 for data in.
const std::vector<usb::Endpoint> kPrimaryEndpoints = {{wire::driver::kCommandOut, kBulk, 512, 0},
                                                      {wire::driver::kCommandIn, kBulk, 512, 0},
                                                      {wire::driver::kDataOut, kBulk, 512, 0},
                                                      {wire::driver::kDataIn, kBulk, 512, 0}};

// Builds the four-byte pipe index that bulk requests take as input. It also serves as a string
// request: Le32(1) is the bytes 1, 0, 0, 0, which ask for string 1 in language 0.
std::vector<uint8_t> Le32(uint32_t v) {
    std::vector<uint8_t> b(4);
    wire::StoreLe32(b.data(), v);
    return b;
}

class UsbBindingTest : public ::testing::Test {
protected:
    void SetUp() override { state->endpoints = kPrimaryEndpoints; }

    // The handle takes ownership of the fake device, so tests reach it only through `state`. A
    // failed open is reported with its error code, but the null handle is still returned.
    std::unique_ptr<DeviceHandle> Open(InterfaceClass cls = InterfaceClass::kPrimary) {
        uint32_t error = 0;
        auto handle = usb::MakeUsbHandle(std::make_unique<FakeUsbDevice>(state), cls, error);
        EXPECT_TRUE(handle) << error;
        return handle;
    }

    // `out` works in both directions: a read fills it, while for kBulkWrite it holds the bytes to
    // send. Its size is the length given to the binding.
    static ExchangeResult Exchange(DeviceHandle& h, uint32_t code, const std::vector<uint8_t>& in,
                                   std::vector<uint8_t>& out) {
        return h.ControlExchange(code, in.data(), uint32_t(in.size()), out.data(),
                                 uint32_t(out.size()));
    }

    std::shared_ptr<FakeUsbState> state = std::make_shared<FakeUsbState>();
};

struct PipeExpectation {
    uint8_t endpoint;
    uint32_t index, maxPacket, maxTransfer;
};
struct PipeCase {
    const char* name;
    // Decides the transfer limits: with kPrimary the command pipes get 64 KiB and the others 1
    // MiB, while with kSinglePair both pipes get 1 MiB.
    InterfaceClass cls;
    std::vector<usb::Endpoint> endpoints;
    std::vector<PipeExpectation> pipes;
};

// The library's own pipe query reads the record the binding builds, so the layout, the index
// order and the size choices are checked the way the library depends on them.
TEST_F(UsbBindingTest, LibraryPipeQueryFindsEachEndpointWithItsIndexAndSizes) {
    // In the last case 0x1400 is 0x1000 + 0x400. The low 11 bits, 0x400, are the packet size of
    // 1024, and the bits above them count extra transactions. The interrupt endpoint also keeps
    // its place in the numbering, so command in gets index 2.
    const PipeCase cases[] = {
        {"primary board",
         InterfaceClass::kPrimary,
         kPrimaryEndpoints,
         {{wire::driver::kCommandOut, 0, 512, 64 << 10},
          {wire::driver::kCommandIn, 1, 512, 64 << 10},
          {wire::driver::kDataOut, 2, 512, 1 << 20},
          {wire::driver::kDataIn, 3, 512, 1 << 20}}},
        {"single pair: command pipes carry the data too, descriptor order kept",
         InterfaceClass::kSinglePair,
         {{wire::driver::kCommandIn, kBulk, 512, 0}, {wire::driver::kCommandOut, kBulk, 512, 0}},
         {{kCommandIn, 0, 512, 1 << 20}, {kCommandOut, 1, 512, 1 << 20}}},
        {"full speed, and an interrupt endpoint's high-bandwidth bits are not its size",
         InterfaceClass::kPrimary,
         {{kCommandOut, kBulk, 64, 0}, {0x83, kInterrupt, 0x1400, 4}, {kCommandIn, kBulk, 64, 0}},
         {{kCommandOut, 0, 64, 64 << 10}, {0x83, 1, 1024, 1 << 20}, {kCommandIn, 2, 64, 64 << 10}}},
    };
    for (const PipeCase& c : cases) {
        SCOPED_TRACE(c.name);
        state->endpoints = c.endpoints;
        DeviceRecord record;
        // A new handle for each case, because an open one keeps the endpoints it read before.
        record.handle = Open(c.cls);
        for (const PipeExpectation& p : c.pipes) {
            std::optional<PipeInfo> found = QueryPipe(record, p.endpoint);
            ASSERT_TRUE(found) << int(p.endpoint);
            EXPECT_EQ(found->index, p.index);
            EXPECT_EQ(found->maxPacket, p.maxPacket);
            EXPECT_EQ(found->maxTransfer, p.maxTransfer);
        }
        // No case lists 0x84, so a match would mean the query read past the entries or ignored the
        // address.
        EXPECT_FALSE(QueryPipe(record, 0x84));
    }
}

TEST_F(UsbBindingTest, InterfaceInformationStaysInsideTheRecordAndTheCallersBuffer) {
    state->endpoints.assign(60,
                            {wire::driver::kDataIn, kBulk, 512, 0});  // more than a record can hold
    auto handle = Open();
    // The 16 extra bytes lie behind the length given to the call and keep their 0xEE unless the
    // binding writes too far.
    std::vector<uint8_t> info(wire::driver::kInterfaceInfoMax + 16, 0xEE);
    ExchangeResult r = handle->ControlExchange(wire::driver::kGetInterfaceInfo, nullptr, 0,
                                               info.data(), wire::driver::kInterfaceInfoMax);
    ASSERT_TRUE(r.ok);
    uint32_t pipes = wire::LoadLe32(&info[wire::driver::kInfoPipeCountOffset]);
    // Only whole entries are counted: 41 of the 60 fit, and the byte count and the record's own
    // length field must both agree with that number.
    EXPECT_EQ(pipes, 41u);
    EXPECT_EQ(r.bytes,
              wire::driver::kInfoFirstPipeOffset + pipes * wire::driver::kInfoPipeEntrySize);
    EXPECT_EQ(wire::LoadLe16(info.data()), r.bytes);  // the record's own length field
    EXPECT_EQ(wire::LoadLe32(&info[wire::driver::kInfoFirstPipeOffset + 4]), kBulk);  // pipe type
    EXPECT_EQ(info[kInterfaceInfoMax], 0xEE);

    // A caller's buffer smaller than the record gets the first 40 bytes and success, not an error.
    // The guard bytes sit directly behind those 40.
    std::vector<uint8_t> small(40, 0), guard(8, 0xEE);
    small.insert(small.end(), guard.begin(), guard.end());
    r = handle->ControlExchange(wire::driver::kGetInterfaceInfo, nullptr, 0, small.data(), 40);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, 40u);
    EXPECT_EQ(std::vector<uint8_t>(small.begin() + 40, small.end()), guard);
}

TEST_F(UsbBindingTest, BulkCodesMoveBytesOnThePipesEndpoint) {
    auto handle = Open();
    state->reads[wire::driver::kDataIn] = std::vector<uint8_t>(700, 0x5A);
    std::vector<uint8_t> buffer(1024, 0);
    // Index 3 is data in. The fake has 700 bytes for a request of 1024, so byte 699 is the last
    // one written and byte 700 keeps its zero.
    ExchangeResult r = Exchange(*handle, wire::driver::kBulkRead, Le32(3), buffer);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, 700u);  // a short count is passed on as it came
    EXPECT_EQ(buffer[699], 0x5A);
    EXPECT_EQ(buffer[700], 0);

    std::vector<uint8_t> command(64, 0x11);
    r = Exchange(*handle, wire::driver::kBulkWrite, Le32(0), command);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, 64u);
    EXPECT_EQ(state->writes[wire::driver::kCommandOut], command);
}

TEST_F(UsbBindingTest, CountsNeverExceedTheCallersLength) {
    auto handle = Open();
    // The fake now adds 100 to each count, so a full 512-byte transfer reports 612 and an 18-byte
    // descriptor 118. The binding must cut these to the length asked for, or a caller would trust
    // bytes that lie outside its buffer.
    state->extraBytesReported = 100;
    state->reads[wire::driver::kDataIn] = std::vector<uint8_t>(512, 1);
    state->descriptors[{1, 0}] = std::vector<uint8_t>(18, 1);
    std::vector<uint8_t> buffer(512);
    EXPECT_EQ(Exchange(*handle, wire::driver::kBulkRead, Le32(3), buffer).bytes, 512u);
    EXPECT_EQ(Exchange(*handle, wire::driver::kBulkWrite, Le32(2), buffer).bytes, 512u);
    std::vector<uint8_t> descriptor(18);
    EXPECT_EQ(Exchange(*handle, wire::driver::kGetDeviceDescriptor, {}, descriptor).bytes, 18u);
}

// The indexes are checked against the four primary endpoints: 4 is one past the last, 2 is an out
// pipe and 1 an in pipe. The short inputs hold two and three of the four bytes needed.
TEST_F(UsbBindingTest, MalformedRequestsFailWithoutReachingTheDevice) {
    struct Case {
        const char* name;
        uint32_t code;
        std::vector<uint8_t> input;
        uint32_t error;
    };
    const Case cases[] = {
        {"pipe index past the table", wire::driver::kBulkRead, Le32(4), EINVAL},
        {"read on an out pipe", wire::driver::kBulkRead, Le32(2), EINVAL},
        {"write on an in pipe", wire::driver::kBulkWrite, Le32(1), EINVAL},
        {"pipe index too short", kBulkRead, {3, 0}, EINVAL},
        {"string request too short", wire::driver::kGetStringDescriptor, {1, 0, 9}, EINVAL},
        {"unknown code", 0x222010, {}, EINVAL},
    };
    auto handle = Open();
    std::vector<uint8_t> buffer(64);
    for (const Case& c : cases) {
        ExchangeResult r = Exchange(*handle, c.code, c.input, buffer);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
    // A null buffer with a length of 64 gives EFAULT instead of EINVAL. The temporary vector lives
    // until the end of the full expression, so its pointer is valid during the call.
    ExchangeResult r = handle->ControlExchange(kBulkRead, Le32(3).data(), 4, nullptr, 64);
    EXPECT_EQ(r.error, uint32_t(EFAULT));
    EXPECT_TRUE(state->writes.empty());
    EXPECT_TRUE(state->descriptorRequests.empty());
}

TEST_F(UsbBindingTest, DeviceErrorsReachTheCallerFromEveryCodeThatTalksToTheDevice) {
    auto handle = Open();
    // Set after the open, so the handle exists and only later transfers fail. The string request
    // must fail as well: ENODEV is not the stall that stands for an absent string.
    state->transferError = ENODEV;
    std::vector<uint8_t> buffer(64);
    const std::pair<uint32_t, std::vector<uint8_t>> requests[] = {
        {wire::driver::kBulkRead, Le32(3)},
        {wire::driver::kBulkWrite, Le32(2)},
        {wire::driver::kGetDeviceDescriptor, {}},
        {wire::driver::kGetConfigDescriptor, {}},
        {wire::driver::kGetStringDescriptor, Le32(1)},
    };
    for (const auto& [code, input] : requests) {
        ExchangeResult r = Exchange(*handle, code, input, buffer);
        EXPECT_FALSE(r.ok) << std::hex << code;
        EXPECT_EQ(r.error, uint32_t(ENODEV)) << std::hex << code;
        // A failed exchange reports no bytes, so a caller that looks only at the count does not
        // take old buffer contents for data.
        EXPECT_EQ(r.bytes, 0u);
    }
    // The interface information needs no transfer: it was read at the open.
    EXPECT_TRUE(Exchange(*handle, wire::driver::kGetInterfaceInfo, {}, buffer).ok);
}

TEST_F(UsbBindingTest, DescriptorRequestsAskForWhatFitsAndAbsentStringsAreEmpty) {
    state->descriptors[{1, 0}] = std::vector<uint8_t>(18, 0x12);
    state->descriptors[{2, 0}] = std::vector<uint8_t>(2000, 0x09);
    // A string descriptor as the device sends it: total length 6, type 3, then two UTF-16
    // characters, low byte first. The text therefore starts at byte 2.
    state->descriptors[{3, 2}] = {6, 3, 'Z', 0, 'P', 0};
    auto handle = Open();
    std::vector<uint8_t> big(4096), small(10);

    ExchangeResult r = Exchange(*handle, wire::driver::kGetDeviceDescriptor, {}, big);
    EXPECT_EQ(r.bytes, 18u);
    r = Exchange(*handle, wire::driver::kGetDeviceDescriptor, {}, small);
    EXPECT_EQ(r.bytes, 10u);
    r = Exchange(*handle, wire::driver::kGetConfigDescriptor, {}, big);
    // The device holds 2000 bytes and the buffer 4096, so the binding's own limit of 1024 decides.
    EXPECT_EQ(r.bytes, wire::driver::kDescriptorMax);
    // The last two bytes are the language, low byte first: 0x09, 0x04 asks for 0x0409.
    r = Exchange(*handle, wire::driver::kGetStringDescriptor, {2, 0, 0x09, 0x04}, big);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, 6u);
    EXPECT_EQ(big[2], 'Z');
    // String 7 is not in the map, so the fake answers EPIPE. For strings this becomes success with
    // zero bytes.
    r = Exchange(*handle, wire::driver::kGetStringDescriptor, {7, 0, 0, 0},
                 big);  // the device stalls
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, 0u);

    // The lengths show that the limit is applied before the device is asked: 18 for a device
    // descriptor, 10 when the buffer is smaller, and 1024 for the other two kinds.
    const std::vector<DescriptorRequest> asked = {
        {1, 0, 0, 18}, {1, 0, 0, 10}, {2, 0, 0, 1024}, {3, 2, 0x0409, 1024}, {3, 7, 0, 1024}};
    EXPECT_EQ(state->descriptorRequests, asked);
}

TEST_F(UsbBindingTest, BusResetFromAnotherThreadAbortsEveryWaitingRead) {
    auto handle = Open();
    state->readsWait = true;
    ExchangeResult results[2];
    std::vector<std::thread> readers;
    for (ExchangeResult& result : results) {
        // `result` is a reference, so each thread writes to its own array element even after the
        // loop has moved on.
        readers.emplace_back([&] {
            std::vector<uint8_t> buffer(512);
            result = Exchange(*handle, wire::driver::kBulkRead, Le32(3), buffer);
        });
    }
    {
        std::unique_lock lock(state->mutex);
        // Both reads must be waiting before the reset. A read that started after the cancel would
        // take the new cancel count as its starting point and wait forever, and the join below
        // would hang.
        state->changed.wait(lock, [&] { return state->waitingReads == 2; });
    }
    std::vector<uint8_t> none;
    EXPECT_TRUE(Exchange(*handle, wire::driver::kBusReset, {}, none).ok);
    // The results are written by the reader threads, so they may be read only after the join.
    for (std::thread& t : readers) t.join();
    for (const ExchangeResult& result : results) {
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, uint32_t(ECANCELED));
    }
    // Cancel comes first, so that waiting reads are released before the port is reset, and a
    // single cancel frees both.
    EXPECT_EQ(state->events, (std::vector<std::string>{"cancel", "reset"}));

    state->resetError = ENODEV;  // the board came back as another device
    ExchangeResult r = Exchange(*handle, wire::driver::kBusReset, {}, none);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, uint32_t(ENODEV));
}

TEST_F(UsbBindingTest, OpenFailsAsAWholeWhenTheEndpointsCannotBeRead) {
    state->endpointsError = EIO;
    uint32_t error = 0;
    // Calls MakeUsbHandle directly, since Open() expects a handle. The fake still fills in its
    // four endpoints while returning EIO, so the error code alone must make the open fail.
    EXPECT_FALSE(
        usb::MakeUsbHandle(std::make_unique<FakeUsbDevice>(state), InterfaceClass::kPrimary, error));
    EXPECT_EQ(error, uint32_t(EIO));
}

}  // namespace
}  // namespace zep3d::lib::test
