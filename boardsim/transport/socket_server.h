// Serves boards on UNIX stream sockets in the socket binding's message format: one thread
// accepts, one thread per connection answers its exchanges (a connection is one open handle).
#pragma once

#include <atomic>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "device/board_device.h"

namespace zep3d::boardsim {

class SocketServer {
public:
    SocketServer();
    ~SocketServer();
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    // Listens for `device` at `path` under `id`; an error text on failure, else empty.
    std::string serve(unsigned id, const std::filesystem::path& path, BoardDevice& device);
    // Removes the entry of `id` from the directory; connections already made stay.
    void withdraw(unsigned id);
    // Stops accepting, ends every connection and removes every entry.
    void stop();

private:
    struct Listener {
        int fd = -1;
        std::filesystem::path path;
        BoardDevice* device = nullptr;
    };
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptLoop();
    void acceptFrom(const Listener& listener);
    void serveConnection(Connection& connection, BoardDevice& device, uint64_t token);
    void reapFinished();
    void wake();

    std::mutex mutex_;
    std::map<unsigned, Listener> listeners_;
    std::list<std::unique_ptr<Connection>> connections_;
    int wakeFd_ = -1;  // eventfd that interrupts the accept loop's poll
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
};

}  // namespace zep3d::boardsim
