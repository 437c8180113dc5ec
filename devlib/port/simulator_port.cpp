// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulator port: loopback TCP connections that start with a hello naming the board.
#include "simulator_port.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "socket_binding.h"
#include "devlib/src/system_errors.h"
#include "wire/board_protocol.h"

namespace zep3d::lib {
namespace {

using namespace wire;

// The setting's address and key, or the system error that stops every lookup.
struct Settings {
    wire::SimulatorAddress address;
    wire::SimulatorKey key{};
    // Zero when address and key are both usable; otherwise callers return it before connecting.
    uint32_t error = 0;
};

Settings ReadSettings() {
    Settings settings;
    const char* text = std::getenv("ZEP3D_SIMULATOR");
    auto address = text ? wire::ParseSimulatorAddress(text) : std::nullopt;
    // Port 0 parses but cannot be connected to, so it is refused like a malformed address.
    if (!address || address->port == 0) {
        settings.error = syserr::kBadAddress;
        return settings;
    }
    settings.address = *address;
    const char* keyFile = std::getenv("ZEP3D_SIMULATOR_KEY_FILE");
    auto key = keyFile && *keyFile ? ReadSimulatorKey(keyFile) : std::nullopt;
    if (!key) {
        settings.error = syserr::kAccessDenied;  // no key: no board may be driven
        return settings;
    }
    settings.key = *key;
    return settings;
}

// Both methods read the settings anew, so a changed environment or key file takes effect at the
// next call, while an open handle keeps the settings it was opened with.
class SimulatorPort : public DriverPort {
public:
    bool FindInterface(InterfaceClass cls, unsigned position, uint32_t& error) override {
        Settings settings = ReadSettings();
        if ((error = settings.error) != 0) return false;
        // Presence is tested by a complete hello: the simulator must accept this class and
        // position, and the connection is then dropped.
        net::Socket socket =
            ConnectToSimulator(settings.address, settings.key, uint32_t(cls), position, error);
        if (socket == net::kNoSocket) return false;
        net::CloseSocket(socket);
        return true;
    }

    std::unique_ptr<DeviceHandle> OpenDevicePath(InterfaceClass cls, unsigned position,
                                                 uint32_t& error) override {
        Settings settings = ReadSettings();
        if ((error = settings.error) != 0) return nullptr;
        uint32_t boardId = 0;
        net::Socket first = ConnectToSimulator(settings.address, settings.key, uint32_t(cls),
                                               position, error, &boardId);
        if (first == net::kNoSocket) return nullptr;
        // The handle's first connection is the one just made; later ones reach the same board
        // by its id.
        auto connector = [settings, boardId, first](uint32_t& e) mutable {
            // Hands over the first connection once and leaves kNoSocket behind, so no two callers
            // own the same socket. If the first hello returned board id 7, every later call says
            // hello with kBoardIdClass and 7, which still finds that board if positions have
            // shifted.
            if (first != net::kNoSocket) return std::exchange(first, net::kNoSocket);
            return ConnectToSimulator(settings.address, settings.key, wire::kBoardIdClass, boardId,
                                      e);
        };
        std::unique_ptr<DeviceHandle> handle = OpenSocketDevice(std::move(connector), error);
        if (handle) {
            // Built from the board id rather than the class and position, so handles opened
            // through different positions of one board get the same name.
            handle->identity = "simulator " + wire::FormatSimulatorAddress(settings.address) +
                               " board " + std::to_string(boardId);
        }
        return handle;
    }
};

}  // namespace

std::optional<wire::SimulatorKey> ReadSimulatorKey(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    char text[128];
    size_t length = std::fread(text, 1, sizeof text, file);
    std::fclose(file);
    // A full buffer means the file may go on past it, so 128 bytes or more are refused and at most
    // 127 reach the parser.
    if (length == sizeof text) return std::nullopt;  // far longer than a key: not a key file
    return wire::ParseSimulatorKey(std::string_view(text, length));
}

// Returns a connected socket the caller must close, or kNoSocket with error set. boardId is
// written only on success.
net::Socket ConnectToSimulator(const wire::SimulatorAddress& address, const wire::SimulatorKey& key,
                               uint32_t cls, uint32_t position, uint32_t& error,
                               uint32_t* boardId) {
    net::Socket socket = net::ConnectTcp(address.ipv4, address.port, error);
    if (socket == net::kNoSocket) return socket;
    uint8_t hello[wire::kHelloSize];
    wire::StoreLe32(hello, wire::kHelloMagic);
    wire::StoreLe32(hello + 4, cls);
    wire::StoreLe32(hello + 8, position);
    // The key follows three 32-bit words, at offset 12.
    std::memcpy(hello + 12, key.data(), key.size());
    net::Piece piece{hello, sizeof hello};
    uint8_t answer[wire::kAnswerHeaderSize];
    error = net::SendAll(socket, &piece, 1);
    if (!error) error = net::ReceiveAll(socket, answer, sizeof answer);
    // The hello is answered with an ordinary answer header. Its word at 16 is the payload length,
    // which must be zero here, or unread bytes would be taken for the start of the next answer.
    if (!error &&
        (wire::LoadLe32(answer) != wire::kAnswerMagic || wire::LoadLe32(answer + 16) != 0))
        error = syserr::kProtocol;
    if (!error && wire::LoadLe32(answer + 4) == 0) {
        error = syserr::FromSimulator(wire::LoadLe32(answer + 8));
        // A refusal without an error number still has to be nonzero, or the code below would treat
        // it as success.
        if (!error) error = syserr::kIo;
    }
    if (error) {
        net::CloseSocket(socket);
        return net::kNoSocket;
    }
    if (boardId) *boardId = wire::LoadLe32(answer + 12);
    return socket;
}

// A value that is no valid address still selects the simulator port, whose lookups then fail with
// kBadAddress instead of falling back to the platform's boards.
bool SimulatorRequested() { return std::getenv("ZEP3D_SIMULATOR") != nullptr; }

DriverPort& SimulatorDriverPort() {
    static SimulatorPort port;
    return port;
}

}  // namespace zep3d::lib
