// The socket server: accept loop, connection threads and the request/answer framing.
#include "transport/socket_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "port/socket_wire.h"
#include "protocol/board_protocol.h"
#include "transport/unix_socket.h"

namespace zep3d::boardsim {

using namespace socketwire;
using wire::loadLe32;
using wire::storeLe32;

SocketServer::SocketServer() {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw std::runtime_error("eventfd failed");
    acceptor_ = std::thread([this] { acceptLoop(); });
}

SocketServer::~SocketServer() {
    stop();
    ::close(wakeFd_);
}

void SocketServer::wake() {
    uint64_t one = 1;
    // A full counter still wakes the poll, so a failed write needs no handling.
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof(one));
}

std::string SocketServer::serve(unsigned id, const std::filesystem::path& path,
                                BoardDevice& device) {
    std::string error;
    int fd = listenAt(path, error);
    if (fd < 0) return error;
    {
        std::lock_guard lock(mutex_);
        listeners_[id] = Listener{fd, path, &device};
    }
    wake();
    return {};
}

void SocketServer::withdraw(unsigned id) {
    std::lock_guard lock(mutex_);
    auto it = listeners_.find(id);
    if (it == listeners_.end()) return;
    ::unlink(it->second.path.c_str());
    ::close(it->second.fd);
    listeners_.erase(it);
    wake();
}

void SocketServer::acceptLoop() {
    while (!stopping_.load(std::memory_order_acquire)) {
        std::vector<pollfd> fds = {{wakeFd_, POLLIN, 0}};
        std::vector<Listener> polled;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [id, l] : listeners_) {
                fds.push_back({l.fd, POLLIN, 0});
                polled.push_back(l);
            }
        }
        if (::poll(fds.data(), fds.size(), 200) < 0) continue;
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof(count));
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents & POLLIN) acceptFrom(polled[i - 1]);
        }
        reapFinished();
    }
}

void SocketServer::acceptFrom(const Listener& listener) {
    std::lock_guard lock(mutex_);
    // The listener may have been withdrawn (and its descriptor closed) since the poll.
    bool current = false;
    for (const auto& [id, l] : listeners_) current |= l.fd == listener.fd;
    if (!current) return;
    int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // Room for a whole 1 MiB bulk answer in the socket: one wake-up per chunk instead of one per
    // default-sized buffer. The system caps it at its own maximum; the default then stays.
    const int sendBuffer = 2 << 20;
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    uint64_t token = listener.device->openToken();
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    Connection& c = *connection;
    BoardDevice& device = *listener.device;
    connections_.push_back(std::move(connection));
    c.thread = std::thread([this, &c, &device, token] { serveConnection(c, device, token); });
}

void SocketServer::serveConnection(Connection& connection, BoardDevice& device, uint64_t token) {
    int fd = connection.fd;
    std::vector<uint8_t> input, sent;
    for (;;) {
        uint8_t header[kRequestHeaderSize];
        if (!readFully(fd, header, sizeof(header))) break;
        uint32_t magic = loadLe32(header), code = loadLe32(header + 4);
        uint32_t inputLength = loadLe32(header + 8), outputLength = loadLe32(header + 12);
        // Anything over the format's limits ends the connection: it is not a driver client.
        if (magic != kRequestMagic || inputLength > kMaxInput || outputLength > kMaxTransfer) break;
        input.resize(inputLength);
        if (!readFully(fd, input.data(), inputLength)) break;
        bool sends = driver::sendsOutputToDevice(code);
        sent.resize(sends ? outputLength : 0);
        if (!readFully(fd, sent.data(), sent.size())) break;
        ExchangeAnswer a = device.exchange(token, code, input, outputLength, sent);
        uint8_t answer[kAnswerHeaderSize];
        uint32_t payloadLength = 0;
        for (const Segment& s : a.payload) payloadLength += uint32_t(s.size);
        storeLe32(answer, kAnswerMagic);
        storeLe32(answer + 4, a.ok ? 1 : 0);
        storeLe32(answer + 8, a.error);
        storeLe32(answer + 12, a.byteCount);
        storeLe32(answer + 16, payloadLength);
        if (!writeAll(fd, answer, a.payload)) break;
        if (sent.capacity() > (1u << 20))
            std::vector<uint8_t>().swap(sent);  // keep idle memory low
    }
    connection.done.store(true, std::memory_order_release);
    wake();
}

void SocketServer::reapFinished() {
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->done.load(std::memory_order_acquire)) {
                finished.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished) {
        c->thread.join();
        ::close(c->fd);
    }
}

void SocketServer::stop() {
    if (stopping_.exchange(true)) return;
    wake();
    if (acceptor_.joinable()) acceptor_.join();
    std::list<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, l] : listeners_) {
            ::unlink(l.path.c_str());
            ::close(l.fd);
        }
        listeners_.clear();
        connections.swap(connections_);
    }
    // Wakes connection threads blocked in a read; threads waiting on a board are woken by the
    // board's own shutdown, which the owner calls before this.
    for (auto& c : connections) ::shutdown(c->fd, SHUT_RDWR);
    for (auto& c : connections) {
        c->thread.join();
        ::close(c->fd);
    }
}

}  // namespace zep3d::boardsim
