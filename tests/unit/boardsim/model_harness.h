// SPDX-License-Identifier: LGPL-2.1-or-later
// Drives a board model the way the host does: command blocks into the command-out pipe,
// responses and data out of the in-pipes.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "boardsim/model/board_model.h"
#include "wire/board_protocol.h"

namespace zep3d::boardsim::test {

struct Response {
    uint32_t status = 0;
    uint32_t payloadLength = 0;
    std::vector<uint8_t> bytes;  // the whole response as read
    uint32_t Word(size_t i) const { return wire::LoadBe32(bytes.data() + 64 + 4 * i); }
};

// A command block: header, big-endian parameter words, then raw bytes.
inline std::vector<uint8_t> CommandBlock(uint32_t code, const std::vector<uint32_t>& words,
                                         const std::vector<uint8_t>& bytes = {},
                                         uint32_t sequence = 0) {
    uint32_t paramLength = uint32_t(words.size() * 4 + bytes.size());
    std::vector<uint8_t> block(wire::RoundUp(64 + paramLength, 64), 0);
    wire::StoreBe32(block.data(), code);
    wire::StoreBe32(block.data() + 4, sequence);
    wire::StoreBe32(block.data() + 8, 1);
    wire::StoreBe32(block.data() + 12, paramLength);
    for (size_t i = 0; i < words.size(); ++i) wire::StoreBe32(block.data() + 64 + 4 * i, words[i]);
    std::copy(bytes.begin(), bytes.end(), block.begin() + 64 + words.size() * 4);
    return block;
}

inline std::vector<uint8_t> Concat(const std::vector<Segment>& segments) {
    std::vector<uint8_t> out;
    for (const Segment& s : segments) out.insert(out.end(), s.data, s.data + s.size);
    return out;
}

struct ModelHarness {
    explicit ModelHarness(BoardConfig c = {}, std::unique_ptr<FramePattern> pattern = nullptr)
        : config(c), model(std::make_unique<BoardModel>(config, clock, std::move(pattern))) {}

    void Write(const std::vector<uint8_t>& bytes, uint8_t endpoint = wire::driver::kCommandOut) {
        model->Receive(endpoint, bytes);
    }
    // One read of up to `capacity` bytes from an in-pipe.
    std::vector<uint8_t> Read(size_t capacity, uint8_t endpoint = wire::driver::kCommandIn) {
        size_t got = 0;
        return Concat(model->InPipe(endpoint)->Read(capacity, got));
    }
    Response Send(uint32_t code, const std::vector<uint32_t>& words = {},
                  const std::vector<uint8_t>& bytes = {}, size_t responseLength = 1u << 20) {
        Write(CommandBlock(code, words, bytes, sequence++));
        Response r;
        r.bytes = Read(responseLength);
        if (r.bytes.size() >= 16) {
            r.status = wire::LoadBe32(r.bytes.data() + 8);
            r.payloadLength = wire::LoadBe32(r.bytes.data() + 12);
        }
        return r;
    }
    // Reads a data transfer to its end, in chunks of `chunk` bytes.
    std::vector<uint8_t> ReadData(size_t chunk = 1u << 20) {
        std::vector<uint8_t> all;
        for (;;) {
            std::vector<uint8_t> part = Read(chunk, model->DataInEndpoint());
            all.insert(all.end(), part.begin(), part.end());
            if (part.size() < chunk) return all;
        }
    }
    void AdvanceFrames(double frames) {
        // Rounded up, so that whole frames are really due.
        clock.Advance(
            std::chrono::nanoseconds(int64_t(std::ceil(frames * 1e11 / config.fpsCentis))));
    }

    BoardConfig config;
    ManualClock clock;
    std::unique_ptr<BoardModel> model;
    uint32_t sequence = 100;
};

}  // namespace zep3d::boardsim::test
