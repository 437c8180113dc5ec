// The socket binding of the driver port.
#include "socket_binding.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "protocol/board_protocol.h"
#include "socket_wire.h"

namespace zep3d {
namespace {

using namespace socketwire;

// Socket addresses hold about 108 bytes; a longer path is reached through a descriptor of its
// directory ("/proc/self/fd/N/name"), which is short whatever the directory's depth.
int connectTo(const std::string& path, uint32_t& error) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    int dirFd = -1;
    std::string target = path;
    if (path.size() >= sizeof addr.sun_path) {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            error = ENAMETOOLONG;
            return -1;
        }
        dirFd = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) {
            error = errno == ENOENT ? ENODEV : errno;
            return -1;
        }
        target = "/proc/self/fd/" + std::to_string(dirFd) + path.substr(slash);
    }
    int fd = -1;
    if (target.size() >= sizeof addr.sun_path) {
        error = ENAMETOOLONG;
    } else if ((fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) < 0) {
        error = errno;
    } else {
        std::memcpy(addr.sun_path, target.c_str(), target.size() + 1);
        int rc;
        do {
            rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            error = errno == ECONNREFUSED || errno == ENOENT ? ENODEV : errno;
            ::close(fd);
            fd = -1;
        }
    }
    if (dirFd >= 0) ::close(dirFd);
    return fd;
}

// Writes every byte of `iov` (advancing through partial writes); 0 or an errno.
int sendAll(int fd, iovec* iov, int count) {
    while (count > 0) {
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = count;
        ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EPIPE || errno == ECONNRESET ? ENODEV : errno;
        }
        while (count > 0 && size_t(n) >= iov->iov_len) {
            n -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + n;
            iov->iov_len -= n;
        }
    }
    return 0;
}

// Reads exactly `length` bytes; 0 or an errno (the peer closing means the device is gone).
int receiveAll(int fd, void* buffer, size_t length) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        ssize_t n = recv(fd, p, length, 0);
        if (n == 0) return ENODEV;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == ECONNRESET ? ENODEV : errno;
        }
        p += n;
        length -= size_t(n);
    }
    return 0;
}

class SocketDevice : public DeviceHandle {
public:
    SocketDevice(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~SocketDevice() override { ::close(fd_); }

    ExchangeResult controlExchange(uint32_t code, const void* input, uint32_t inputLength,
                                   void* output, uint32_t outputLength) override {
        if (inputLength > kMaxInput || outputLength > kMaxTransfer) return {false, 0, EMSGSIZE};
        if (code == driver::kBusReset) return busReset();
        std::lock_guard<std::mutex> lock(mutex_);
        if (broken_) return {false, 0, ENODEV};
        ExchangeResult result;
        int error = exchange(fd_, code, input, inputLength, output, outputLength, result);
        if (error) {
            broken_ = true;  // the stream cannot be trusted to be in step any more
            return {false, 0, uint32_t(error)};
        }
        return result;
    }

private:
    // A reset goes over a connection of its own: it must get through while another thread's
    // exchange on this handle waits for a stalled board (and it aborts that exchange).
    ExchangeResult busReset() {
        uint32_t error = 0;
        int fd = connectTo(path_, error);
        if (fd < 0) return {false, 0, error};
        ExchangeResult result;
        int rc = exchange(fd, driver::kBusReset, nullptr, 0, nullptr, 0, result);
        ::close(fd);
        if (rc) return {false, 0, uint32_t(rc)};
        return result;
    }

    static int exchange(int fd, uint32_t code, const void* input, uint32_t inputLength,
                        void* output, uint32_t outputLength, ExchangeResult& result) {
        uint8_t header[kRequestHeaderSize];
        wire::storeLe32(header, kRequestMagic);
        wire::storeLe32(header + 4, code);
        wire::storeLe32(header + 8, inputLength);
        wire::storeLe32(header + 12, outputLength);
        const bool toDevice = driver::sendsOutputToDevice(code);
        iovec iov[3] = {{header, sizeof header},
                        {const_cast<void*>(input), inputLength},
                        {output, toDevice ? outputLength : 0}};
        if (int e = sendAll(fd, iov, 3)) return e;

        uint8_t answer[kAnswerHeaderSize];
        if (int e = receiveAll(fd, answer, sizeof answer)) return e;
        uint32_t payload = wire::loadLe32(answer + 16);
        if (wire::loadLe32(answer) != kAnswerMagic) return EPROTO;
        if (payload > (toDevice ? 0 : outputLength)) return EPROTO;  // never past the buffer
        if (payload) {
            if (int e = receiveAll(fd, output, payload)) return e;
        }
        result.ok = wire::loadLe32(answer + 4) != 0;
        result.error = wire::loadLe32(answer + 8);
        result.bytes = wire::loadLe32(answer + 12);
        if (result.ok && !toDevice && result.bytes != payload) return EPROTO;
        if (!result.ok && result.error == 0) result.error = EIO;
        return 0;
    }

    std::string path_;
    int fd_;
    std::mutex mutex_;
    bool broken_ = false;
};

}  // namespace

std::unique_ptr<DeviceHandle> openSocketDevice(const std::string& path, uint32_t& error) {
    int fd = connectTo(path, error);
    if (fd < 0) return nullptr;
    return std::make_unique<SocketDevice>(path, fd);
}

}  // namespace zep3d
