// SPDX-License-Identifier: LGPL-2.1-or-later
// The socket server: accept loop, connection threads and the request/answer framing.
#include "boardsim/transport/socket_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "boardsim/transport/unix_socket.h"
#include "wire/board_protocol.h"
#include "wire/socket_wire.h"

namespace zep3d::boardsim {

using namespace wire;
using wire::LoadLe32;
using wire::StoreLe32;

namespace {

// A client that connects and says nothing is let go after this long.
constexpr int kHelloSeconds = 5;

void SetReceiveTimeout(int fd, int seconds) {
    timeval timeout{seconds, 0};
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

// An answer header with no payload.
bool SendAnswer(int fd, bool ok, uint32_t error, uint32_t byteCount) {
    uint8_t answer[wire::kAnswerHeaderSize];
    StoreLe32(answer, wire::kAnswerMagic);
    StoreLe32(answer + 4, ok ? 1 : 0);
    StoreLe32(answer + 8, error);
    StoreLe32(answer + 12, byteCount);
    StoreLe32(answer + 16, 0);
    return WriteAll(fd, answer, {});
}

// Compares in a time that does not depend on where the keys differ.
bool SameKey(const uint8_t* a, const wire::SimulatorKey& b) {
    uint8_t difference = 0;
    for (size_t i = 0; i < b.size(); ++i) difference |= uint8_t(a[i] ^ b[i]);
    return difference == 0;
}

// The process on the other end of a UNIX socket, for the board's trace; 0 over TCP.
uint32_t PeerProcess(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return 0;
    return uint32_t(credentials.pid);
}

}  // namespace

SocketServer::SocketServer() {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw std::runtime_error("eventfd failed");
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

SocketServer::~SocketServer() {
    Stop();
    ::close(wakeFd_);
}

void SocketServer::Wake() {
    uint64_t one = 1;
    // A full counter still wakes the poll, so a failed write needs no handling.
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof(one));
}

std::string SocketServer::Serve(unsigned id, const std::filesystem::path& path,
                                BoardDevice& device) {
    if (stopping_.load(std::memory_order_acquire)) return "the simulator is stopping";
    std::string error;
    int fd = ListenAt(path, error);
    if (fd < 0) return error;
    {
        std::lock_guard lock(mutex_);
        listeners_[id] = Listener{fd, path, &device};
    }
    Wake();
    return {};
}

std::string SocketServer::ServeTcp(wire::SimulatorAddress& address, const wire::SimulatorKey& key,
                                   ControlHandler control) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::string("socket: ") + std::strerror(errno);
    const int one = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(address.ipv4);
    addr.sin_port = htons(address.port);
    socklen_t length = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        std::string error =
            "cannot listen at " + FormatSimulatorAddress(address) + ": " + std::strerror(errno);
        ::close(fd);
        return error;
    }
    address.port = ntohs(addr.sin_port);
    {
        std::lock_guard lock(mutex_);
        if (tcp_.fd >= 0) ::close(tcp_.fd);
        tcp_.fd = fd;
        key_ = key;
        control_ = std::move(control);
    }
    Wake();
    return {};
}

void SocketServer::Withdraw(unsigned id) {
    std::lock_guard lock(mutex_);
    auto it = listeners_.find(id);
    if (it == listeners_.end()) return;
    ::unlink(it->second.path.c_str());
    ::close(it->second.fd);
    listeners_.erase(it);
    Wake();
}

void SocketServer::AcceptLoop() {
    while (!stopping_.load(std::memory_order_acquire)) {
        std::vector<pollfd> fds = {{wakeFd_, POLLIN, 0}};
        std::vector<Listener> polled;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [id, l] : listeners_) {
                fds.push_back({l.fd, POLLIN, 0});
                polled.push_back(l);
            }
            if (tcp_.fd >= 0) {
                fds.push_back({tcp_.fd, POLLIN, 0});
                polled.push_back(tcp_);
            }
        }
        if (::poll(fds.data(), fds.size(), 200) < 0) continue;
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof(count));
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents & POLLIN) AcceptFrom(polled[i - 1]);
        }
        ReapFinished();
    }
}

void SocketServer::AcceptFrom(const Listener& listener) {
    std::lock_guard lock(mutex_);
    // The listener may have been withdrawn (and its descriptor closed) since the poll.
    bool current = listener.device == nullptr && listener.fd == tcp_.fd;
    for (const auto& [id, l] : listeners_) current |= l.fd == listener.fd;
    if (!current) return;
    int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // Room for a whole 1 MiB bulk answer in the socket: one wake-up per chunk instead of one per
    // default-sized buffer. The system caps it at its own maximum; the default then stays.
    const int sendBuffer = 2 << 20;
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    Connection& c = AddConnection(fd);
    if (!listener.device) {
        const int one = 1;  // answers go out at once, as the client's requests do
        (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        c.thread = std::thread([this, &c] { GreetAndServe(c); });
        return;
    }
    uint64_t token = listener.device->OpenToken();
    BoardDevice& device = *listener.device;
    c.thread = std::thread([this, &c, &device, token] { ServeConnection(c, device, token); });
}

SocketServer::Connection& SocketServer::AddConnection(int fd) {
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connections_.push_back(std::move(connection));
    return *connections_.back();
}

void SocketServer::GreetAndServe(Connection& connection) {
    int fd = connection.fd;
    SetReceiveTimeout(fd, kHelloSeconds);
    uint8_t hello[wire::kHelloSize];
    if (ReadFully(fd, hello, sizeof hello) && LoadLe32(hello) == wire::kHelloMagic) {
        const uint32_t cls = LoadLe32(hello + 4), position = LoadLe32(hello + 8);
        unsigned id = 0;
        BoardDevice* device = nullptr;
        uint64_t token = 0;
        bool keyMatches;
        {
            std::lock_guard lock(mutex_);
            keyMatches = SameKey(hello + 12, key_);
            if (keyMatches && cls != wire::kControlClass) device = BoardNamed(cls, position, id);
        }
        if (device) token = device->OpenToken();
        SetReceiveTimeout(fd, 0);
        if (!keyMatches) {
            SendAnswer(fd, false, EACCES, 0);
        } else if (cls == wire::kControlClass) {
            if (SendAnswer(fd, true, 0, 0)) ServeControl(connection);
        } else if (!token) {
            SendAnswer(fd, false, ENODEV, 0);
        } else if (SendAnswer(fd, true, 0, id)) {
            ServeConnection(connection, *device, token);
            return;  // that marked the connection done
        }
    }
    connection.done.store(true, std::memory_order_release);
    Wake();
}

BoardDevice* SocketServer::BoardNamed(uint32_t cls, uint32_t position, unsigned& id) {
    if (cls == wire::kBoardIdClass) {
        auto it = listeners_.find(position);
        if (it == listeners_.end()) return nullptr;
        id = it->first;
        return it->second.device;
    }
    // The present boards of the class in the order of their entries' names, as a directory
    // listing gives them.
    std::vector<std::pair<const std::filesystem::path*, unsigned>> present;
    for (const auto& [boardId, l] : listeners_) {
        if (uint32_t(l.device->Config().interfaceClass) == cls)
            present.push_back({&l.path, boardId});
    }
    if (position >= present.size()) return nullptr;
    std::sort(present.begin(), present.end(), [](const auto& a, const auto& b) {
        return a.first->filename() < b.first->filename();
    });
    id = present[position].second;
    return listeners_[id].device;
}

void SocketServer::ServeControl(Connection& connection) {
    int fd = connection.fd;
    std::string pending;
    char chunk[256];
    for (;;) {
        size_t end = pending.find('\n');
        if (end == std::string::npos) {
            if (pending.size() >= wire::kMaxControlLine) break;  // not a command line: hang up
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending.append(chunk, size_t(n));
            continue;
        }
        if (end >= wire::kMaxControlLine) break;
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        ControlHandler control;
        {
            std::lock_guard lock(mutex_);
            control = control_;
        }
        std::string answer = (control ? control(line) : "error: no commands here") + "\n";
        Segment segment{nullptr, reinterpret_cast<const uint8_t*>(answer.data()), answer.size()};
        if (!WriteAll(fd, {}, {segment})) break;
    }
}

void SocketServer::ServeConnection(Connection& connection, BoardDevice& device, uint64_t token) {
    int fd = connection.fd;
    const uint32_t peer = PeerProcess(fd);
    std::vector<uint8_t> input, sent;
    for (;;) {
        uint8_t header[wire::kRequestHeaderSize];
        if (!ReadFully(fd, header, sizeof(header))) break;
        uint32_t magic = LoadLe32(header), code = LoadLe32(header + 4);
        uint32_t inputLength = LoadLe32(header + 8), outputLength = LoadLe32(header + 12);
        // Anything over the format's limits ends the connection: it is not a driver client.
        if (magic != wire::kRequestMagic || inputLength > wire::kMaxInput ||
            outputLength > wire::kMaxTransfer)
            break;
        input.resize(inputLength);
        if (!ReadFully(fd, input.data(), inputLength)) break;
        bool sends = wire::driver::SendsOutputToDevice(code);
        sent.resize(sends ? outputLength : 0);
        if (!ReadFully(fd, sent.data(), sent.size())) break;
        ExchangeAnswer a = MayDrive(connection, device, token, code)
                               ? device.Exchange(token, code, input, outputLength, sent, peer)
                               : ExchangeAnswer{false, EBUSY, 0, {}};
        uint8_t answer[wire::kAnswerHeaderSize];
        uint32_t payloadLength = 0;
        for (const Segment& s : a.payload) payloadLength += uint32_t(s.size);
        StoreLe32(answer, wire::kAnswerMagic);
        StoreLe32(answer + 4, a.ok ? 1 : 0);
        StoreLe32(answer + 8, a.error);
        StoreLe32(answer + 12, a.byteCount);
        StoreLe32(answer + 16, payloadLength);
        if (!WriteAll(fd, answer, a.payload)) break;
        if (sent.capacity() > (1u << 20))
            std::vector<uint8_t>().swap(sent);  // keep idle memory low
    }
    StopDriving(connection);
    connection.done.store(true, std::memory_order_release);
    Wake();
}

namespace {

bool PeerClosed(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace

bool SocketServer::MayDrive(const Connection& connection, BoardDevice& device, uint64_t token,
                            uint32_t code) {
    if (!device.Config().exclusive || code == wire::driver::kBusReset) return true;
    const uint64_t current = device.OpenToken();
    std::lock_guard lock(mutex_);
    const auto found = drivers_.find(&device);
    if (found != drivers_.end() && found->second.connection == &connection) return true;
    // A claim made before an unplug went with it, as a USB claim goes with its device; and a
    // driver whose program closed its end is gone, though its thread may not have seen it yet
    // (a program that closes a handle and opens the board again at once).
    if (found == drivers_.end() || found->second.token != current ||
        PeerClosed(found->second.connection->fd)) {
        drivers_[&device] = Driver{&connection, token};
        return true;
    }
    return false;
}

void SocketServer::StopDriving(const Connection& connection) {
    std::lock_guard lock(mutex_);
    for (auto it = drivers_.begin(); it != drivers_.end();) {
        it = it->second.connection == &connection ? drivers_.erase(it) : std::next(it);
    }
}

void SocketServer::ReapFinished() {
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

void SocketServer::Stop() {
    if (stopping_.exchange(true)) return;
    Wake();
    if (acceptor_.joinable()) acceptor_.join();
    std::list<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, l] : listeners_) {
            ::unlink(l.path.c_str());
            ::close(l.fd);
        }
        listeners_.clear();
        if (tcp_.fd >= 0) ::close(tcp_.fd);
        tcp_.fd = -1;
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
