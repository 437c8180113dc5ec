// SPDX-License-Identifier: LGPL-2.1-or-later
// Serves boards on UNIX stream sockets in the socket binding's message format, and on one
// loopback TCP listener for all boards whose connections start with a hello naming the board:
// one thread accepts, one thread per connection answers its exchanges (a connection is one
// open handle) or, on a control connection, its command lines.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "boardsim/device/board_device.h"
#include "wire/simulator_address.h"

namespace zep3d::boardsim {

class SocketServer {
public:
    SocketServer();
    ~SocketServer();
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    // Listens for `device` at `path` under `id`; an error text on failure, else empty.
    std::string Serve(unsigned id, const std::filesystem::path& path, BoardDevice& device);
    // Removes the entry of `id` from the directory; connections already made stay.
    void Withdraw(unsigned id);
    // Answers a control connection's command line with one line (no newline).
    using ControlHandler = std::function<std::string(std::string_view line)>;
    // Listens at `address` (port 0: one the system chooses, stored back) for connections that
    // present `key`; an error text on failure, else empty.
    std::string ServeTcp(wire::SimulatorAddress& address, const wire::SimulatorKey& key,
                         ControlHandler control);
    // Stops accepting, ends every connection and removes every entry.
    void Stop();

private:
    struct Listener {
        int fd = -1;
        std::filesystem::path path;
        BoardDevice* device = nullptr;  // null: the TCP listener
    };
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void AcceptLoop();
    void AcceptFrom(const Listener& listener);
    Connection& AddConnection(int fd);
    void ServeConnection(Connection& connection, BoardDevice& device, uint64_t token);
    void GreetAndServe(Connection& connection);
    void ServeControl(Connection& connection);
    // The board a hello names, by class and position or by id; null when there is none.
    BoardDevice* BoardNamed(uint32_t cls, uint32_t position, unsigned& id);
    void ReapFinished();
    void Wake();
    // For an exclusive board: whether `connection` may exchange `code` now (it drives the
    // board, or becomes its driver, or asks for a bus reset, which is always answered).
    bool MayDrive(const Connection& connection, BoardDevice& device, uint64_t token,
                  uint32_t code);
    void StopDriving(const Connection& connection);

    std::mutex mutex_;
    std::map<unsigned, Listener> listeners_;
    Listener tcp_;
    wire::SimulatorKey key_{};
    ControlHandler control_;
    std::list<std::unique_ptr<Connection>> connections_;
    struct Driver {
        const Connection* connection;
        uint64_t token;  // of the board's plug-in it was opened in
    };
    std::map<const BoardDevice*, Driver> drivers_;  // of exclusive boards
    int wakeFd_ = -1;  // eventfd that interrupts the accept loop's poll
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
};

}  // namespace zep3d::boardsim
