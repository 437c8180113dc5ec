// SPDX-License-Identifier: LGPL-2.1-or-later
// Feeds arbitrary board answers to the library through the scripted fake port: every response,
// frame, recorded memory and index comes from the fuzzer, as do the calls and their arguments.
// The library must never read or write outside its buffers, whatever the board says.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <vector>

#include "devlib/src/library_state.h"
#include "devlib/src/shared_state.h"
#include "tests/support/fake_port/fake_port.h"
#include "wire/board_protocol.h"
#include "zep3d.h"

namespace {

using namespace zep3d::lib;
namespace fake = zep3d::lib::test::fake;
namespace wire = zep3d::wire;

constexpr uint32_t kCommandIn = 1, kDataIn = 3;

// After each command the board answers with fuzzer bytes; sometimes data follows on the data
// pipe, and sometimes reads come back with scripted short counts.
void AnswerFrom(FuzzedDataProvider& fdp, fake::Bus& bus, uint32_t pipe,
                const std::vector<uint8_t>& sent) {
    if (pipe != 0 || sent.size() < 16) return;
    // A recording header may announce gigabytes of index: the library reads only what the
    // caller's buffer can use, so the harness passes the board's word on unchanged.
    std::vector<uint8_t> answer = fdp.ConsumeBytes<uint8_t>(fdp.ConsumeIntegralInRange(0, 700));
    bus.Queue(kCommandIn, std::move(answer));
    if (fdp.ConsumeBool())
        bus.Queue(kDataIn, fdp.ConsumeBytes<uint8_t>(fdp.ConsumeIntegralInRange(0, 1 << 18)));
    if (fdp.ConsumeBool()) bus.readCounts[kDataIn].push_back(fdp.ConsumeIntegral<uint32_t>());
}

void CallOne(FuzzedDataProvider& fdp) {
    const uint32_t a = fdp.ConsumeIntegralInRange<uint32_t>(0, 600);
    std::vector<uint8_t> buffer(a + 1, 0);
    uint32_t word = fdp.ConsumeIntegral<uint32_t>(), value = 0, got = 0;
    switch (fdp.ConsumeIntegralInRange(0, 16)) {
        case 0: {
            ZEP3D_STATUS s;
            ZEP3D1_GetStatus(&s);
            break;
        }
        case 1:
            ZEP3D1_GetStatus2(&value);
            break;
        case 2: {
            ZEP3D_FRAME_HEADER h;
            ZEP3D1_MonGetHeader(&h);
            break;
        }
        case 3: {
            std::vector<uint8_t> frame(fdp.ConsumeIntegralInRange(1, 1 << 18));
            ZEP3D1_MonGetFrame(frame.data(), uint32_t(frame.size()), &got);
            break;
        }
        case 4:
            ZEP3D1_I2COneBlockRead(word & 0x7F, a, word, buffer.data());
            break;
        case 5:
            ZEP3D1_I2COneBlockReadEx(word & 0x7F, word, a, 0, buffer.data());
            break;
        case 6:
            ZEP3D1_I2COneBlockWrite(word & 0x7F, a, 0, buffer.data());
            break;
        case 7:
            ZEP3D1_I2COneByteRead(word, &value);
            break;
        case 8: {
            ZEP3D_REC_HEADER h;
            ZEP3D1_RecGetHeader(&h);
            break;
        }
        case 9: {
            std::vector<uint8_t> memory(fdp.ConsumeIntegralInRange(1, 1 << 18));
            ZEP3D1_RecGetFrames(memory.data(), uint32_t(memory.size()), &got);
            break;
        }
        case 10:
            ZEP3D1_GpioAcc(word & 1, word, &value);
            break;
        case 11: {
            ZEP3D_PARAM p{word & 0x67, word & 3, word & 1, word % 3, word & 1, word};
            ZEP3D1_SetParam(&p);
            break;
        }
        case 12:
            ZEP3D1_FpgaUpdate(buffer.data(), a);
            break;
        case 13:
            ZEP3D1_I2CBufferWrite(a, word, buffer.data());
            break;
        case 14:
            ZEP3D1_GetUSBDesc(word & 3);
            break;
        case 15: {
            uint32_t ids[8], count = 0;
            ZEP3D1_EnumDevice(1, &count, ids);
            break;
        }
        default: {
            ZEP3D_MON_PARAM m{word, word, word, word};
            ZEP3D1_MonStart(&m);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    auto bus = fake::Install();
    bus->zeroLengthPackets = fdp.ConsumeBool();
    bus->pipes[1].maxPacket = fdp.ConsumeBool() ? 512 : fdp.ConsumeIntegralInRange(0, 1024);
    bus->pipes[0].maxPacket = bus->pipes[1].maxPacket;
    bus->pipes[3].maxTransfer = fdp.ConsumeBool() ? 1u << 20 : fdp.ConsumeIntegral<uint16_t>();
    bus->onWrite = [&fdp](fake::Bus& b, uint32_t pipe, const std::vector<uint8_t>& sent) {
        AnswerFrom(fdp, b, pipe, sent);
    };
    ZEP3D1_Init();
    ZEP3D1_DeviceSelect(1u << 16);
    if (ZEP3D1_Open(1) == ZEP3D_OK) {
        for (int calls = 0; calls < 8 && fdp.remaining_bytes() > 0; ++calls) CallOne(fdp);
        ZEP3D1_Close(1);
    }
    ZEP3D1_End();
    GetSharedTable() = SharedTable{};
    InstallDriverPort(nullptr);
    return 0;
}
