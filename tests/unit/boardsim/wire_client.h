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

struct WireAnswer {
    bool received = false;  // false: the connection ended
    bool ok = false;
    uint32_t error = 0;
    uint32_t byteCount = 0;
    std::vector<uint8_t> payload;
};

class WireClient {
public:
    explicit WireClient(const std::filesystem::path& entry) : fd_(connectTo(entry)) {}
    // Exchanges over a connection another object owns (a TCP connection after its hello).
    static WireClient over(int fd) { return WireClient(fd, false); }
    ~WireClient() {
        if (fd_ >= 0 && owns_) ::close(fd_);
    }
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;
    bool connected() const { return fd_ >= 0; }

    // Sends raw bytes (for malformed requests).
    bool sendRaw(const std::vector<uint8_t>& bytes) { return writeAll(fd_, bytes, {}); }
    WireAnswer exchange(uint32_t code, std::vector<uint8_t> input, uint32_t outputLength,
                        const std::vector<uint8_t>& sent = {}) {
        std::vector<uint8_t> request(16);
        wire::storeLe32(request.data(), wire::kRequestMagic);
        wire::storeLe32(request.data() + 4, code);
        wire::storeLe32(request.data() + 8, uint32_t(input.size()));
        wire::storeLe32(request.data() + 12, outputLength);
        request.insert(request.end(), input.begin(), input.end());
        request.insert(request.end(), sent.begin(), sent.end());
        WireAnswer a;
        if (!sendRaw(request)) return a;
        uint8_t header[20];
        if (!readFully(fd_, header, sizeof(header))) return a;
        a.received = wire::loadLe32(header) == wire::kAnswerMagic;
        a.ok = wire::loadLe32(header + 4) == 1;
        a.error = wire::loadLe32(header + 8);
        a.byteCount = wire::loadLe32(header + 12);
        a.payload.resize(wire::loadLe32(header + 16));
        if (!readFully(fd_, a.payload.data(), a.payload.size())) a.received = false;
        return a;
    }
    static std::vector<uint8_t> pipe(uint32_t index) {
        std::vector<uint8_t> p(4);
        wire::storeLe32(p.data(), index);
        return p;
    }
    WireAnswer write(uint32_t pipeIndex, const std::vector<uint8_t>& bytes) {
        return exchange(wire::driver::kBulkWrite, pipe(pipeIndex), uint32_t(bytes.size()), bytes);
    }
    WireAnswer read(uint32_t pipeIndex, uint32_t capacity) {
        return exchange(wire::driver::kBulkRead, pipe(pipeIndex), capacity);
    }
    // A command on pipes 0 and 1, and its response.
    WireAnswer command(uint32_t code, const std::vector<uint32_t>& words, uint32_t responseLength,
                       uint32_t sequence = 0) {
        WireAnswer w = write(0, commandBlock(code, words, {}, sequence));
        if (!w.ok) return w;
        return read(1, responseLength);
    }

private:
    WireClient(int fd, bool owns) : fd_(fd), owns_(owns) {}
    int fd_;
    bool owns_ = true;
};

}  // namespace zep3d::boardsim::test
