// SPDX-License-Identifier: LGPL-2.1-or-later
// A driver-port client of the socket wire format, for tests: one connection is one open handle.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "boardsim/transport/unix_socket.h"
#include "model_harness.h"
#include "wire/socket_wire.h"

namespace zep3d::boardsim::test {

// The defaults describe a failed exchange, and Exchange returns them untouched when the request
// cannot be sent or no header comes.
struct WireAnswer {
    bool received = false;  // false: the connection ended
    bool ok = false;
    uint32_t error = 0;
    uint32_t byteCount = 0;
    std::vector<uint8_t> payload;
};

// Each call sends one request and blocks until its answer is read, so a connection carries one
// exchange at a time. Tests that need two at once use a second client or another thread.
class WireClient {
public:
    explicit WireClient(const std::filesystem::path& entry) : fd_(ConnectTo(entry)) {}
    // Exchanges over a connection another object owns (a TCP connection after its hello).
    static WireClient Over(int fd) { return WireClient(fd, false); }
    ~WireClient() {
        if (fd_ >= 0 && owns_) ::close(fd_);
    }
    // A copy would close the same descriptor twice. Over can still return by value, because the
    // object is built in place.
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;
    bool Connected() const { return fd_ >= 0; }

    // Sends raw bytes (for malformed requests).
    bool SendRaw(const std::vector<uint8_t>& bytes) { return WriteAll(fd_, bytes, {}); }
    // The request is a 16-byte header of magic, code, input length and output length, then the
    // input, then the sent bytes. For a bulk write the output length counts the sent bytes:
    // Write(1, {1}) puts 16 + 4 + 1 = 21 bytes on the wire.
    WireAnswer Exchange(uint32_t code, std::vector<uint8_t> input, uint32_t outputLength,
                        const std::vector<uint8_t>& sent = {}) {
        std::vector<uint8_t> request(16);
        wire::StoreLe32(request.data(), wire::kRequestMagic);
        wire::StoreLe32(request.data() + 4, code);
        wire::StoreLe32(request.data() + 8, uint32_t(input.size()));
        wire::StoreLe32(request.data() + 12, outputLength);
        request.insert(request.end(), input.begin(), input.end());
        request.insert(request.end(), sent.begin(), sent.end());
        WireAnswer a;
        if (!SendRaw(request)) return a;
        uint8_t header[20];
        if (!ReadFully(fd_, header, sizeof(header))) return a;
        a.received = wire::LoadLe32(header) == wire::kAnswerMagic;
        a.ok = wire::LoadLe32(header + 4) == 1;
        a.error = wire::LoadLe32(header + 8);
        a.byteCount = wire::LoadLe32(header + 12);
        // The payload has its own length field, apart from the byte count.
        a.payload.resize(wire::LoadLe32(header + 16));
        // A payload cut off midway counts as a lost connection, though ok and error keep what the
        // header said.
        if (!ReadFully(fd_, a.payload.data(), a.payload.size())) a.received = false;
        return a;
    }
    static std::vector<uint8_t> Pipe(uint32_t index) {
        std::vector<uint8_t> p(4);
        wire::StoreLe32(p.data(), index);
        return p;
    }
    WireAnswer Write(uint32_t pipeIndex, const std::vector<uint8_t>& bytes) {
        return Exchange(wire::driver::kBulkWrite, Pipe(pipeIndex), uint32_t(bytes.size()), bytes);
    }
    WireAnswer Read(uint32_t pipeIndex, uint32_t capacity) {
        return Exchange(wire::driver::kBulkRead, Pipe(pipeIndex), capacity);
    }
    // A command on pipes 0 and 1, and its response.
    WireAnswer Command(uint32_t code, const std::vector<uint32_t>& words, uint32_t responseLength,
                       uint32_t sequence = 0) {
        WireAnswer w = Write(0, CommandBlock(code, words, {}, sequence));
        // A failed write is returned as it is, so the caller sees its error and no read is tried.
        if (!w.ok) return w;
        return Read(1, responseLength);
    }

private:
    WireClient(int fd, bool owns) : fd_(fd), owns_(owns) {}
    int fd_;
    // False only for clients made by Over.
    bool owns_ = true;
};

}  // namespace zep3d::boardsim::test
