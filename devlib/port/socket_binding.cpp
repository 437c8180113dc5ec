// SPDX-License-Identifier: LGPL-2.1-or-later
// The socket binding of the driver port.
#include "socket_binding.h"

#include <mutex>

#include "devlib/src/system_errors.h"
#include "wire/board_protocol.h"
#include "wire/socket_wire.h"

namespace zep3d::lib {
namespace {

using namespace wire;

// Carries each driver exchange over a stream socket as one request and one answer. ControlExchange
// holds the mutex for the whole round trip, so requests from several threads never interleave on
// the shared socket. Bus resets skip that lock and use a fresh connection from the stored
// connector. A transport or protocol error marks the handle broken for good, and later exchanges
// other than resets fail with kNoDevice.
class SocketDevice : public DeviceHandle {
public:
    SocketDevice(SocketConnector connect, net::Socket socket)
        : connect_(std::move(connect)), socket_(socket) {}
    ~SocketDevice() override { net::CloseSocket(socket_); }

    ExchangeResult ControlExchange(uint32_t code, const void* input, uint32_t inputLength,
                                   void* output, uint32_t outputLength) override {
        // Checked before anything is sent, so an oversized request leaves the stream usable.
        if (inputLength > wire::kMaxInput || outputLength > wire::kMaxTransfer)
            return {false, 0, syserr::kTooLarge};
        if (code == wire::driver::kBusReset) return BusReset();
        std::lock_guard<std::mutex> lock(mutex_);
        if (broken_) return {false, 0, syserr::kNoDevice};
        ExchangeResult result;
        uint32_t error = Exchange(socket_, code, input, inputLength, output, outputLength, result);
        if (error) {
            broken_ = true;  // the stream cannot be trusted to be in step any more
            return {false, 0, error};
        }
        // This may still be a failure reported by the board: its answer was read whole, so the
        // stream stays in step and the handle remains usable.
        return result;
    }

private:
    // A reset goes over a connection of its own: it must get through while another thread's
    // exchange on this handle waits for a stalled board (and it aborts that exchange).
    ExchangeResult BusReset() {
        uint32_t error = 0;
        net::Socket socket = connect_(error);
        if (socket == net::kNoSocket) return {false, 0, error};
        ExchangeResult result;
        error = Exchange(socket, wire::driver::kBusReset, nullptr, 0, nullptr, 0, result);
        net::CloseSocket(socket);
        if (error) return {false, 0, error};
        return result;
    }

    // 0 with `result` set, or the system error that broke the stream.
    static uint32_t Exchange(net::Socket socket, uint32_t code, const void* input,
                             uint32_t inputLength, void* output, uint32_t outputLength,
                             ExchangeResult& result) {
        uint8_t header[wire::kRequestHeaderSize];
        wire::StoreLe32(header, wire::kRequestMagic);
        wire::StoreLe32(header + 4, code);
        wire::StoreLe32(header + 8, inputLength);
        wire::StoreLe32(header + 12, outputLength);
        const bool toDevice = wire::driver::SendsOutputToDevice(code);
        // The header announces outputLength in both directions, but the bytes themselves go out
        // only for codes that send. For a read the third piece is empty.
        net::Piece pieces[3] = {
            {header, sizeof header}, {input, inputLength}, {output, toDevice ? outputLength : 0}};
        if (uint32_t e = net::SendAll(socket, pieces, 3)) return e;

        uint8_t answer[wire::kAnswerHeaderSize];
        if (uint32_t e = net::ReceiveAll(socket, answer, sizeof answer)) return e;
        uint32_t payload = wire::LoadLe32(answer + 16);
        if (wire::LoadLe32(answer) != wire::kAnswerMagic) return syserr::kProtocol;
        // Never past the buffer.
        if (payload > (toDevice ? 0 : outputLength)) return syserr::kProtocol;
        if (payload) {
            if (uint32_t e = net::ReceiveAll(socket, output, payload)) return e;
        }
        result.ok = wire::LoadLe32(answer + 4) != 0;
        result.error = syserr::FromSimulator(wire::LoadLe32(answer + 8));
        result.bytes = wire::LoadLe32(answer + 12);
        // For a read, the count must match the data received: 100 payload bytes with a count of
        // 100 pass, with a count of 512 they are a protocol error. A send has no payload, so its
        // count is not compared.
        if (result.ok && !toDevice && result.bytes != payload) return syserr::kProtocol;
        // Keeps a failed result from carrying error 0.
        if (!result.ok && result.error == 0) result.error = syserr::kIo;
        return 0;
    }

    // Called once by OpenSocketDevice before it is stored here, then once for each bus reset,
    // outside the mutex.
    SocketConnector connect_;
    net::Socket socket_;
    std::mutex mutex_;
    // Read and written only under mutex_, and never cleared.
    bool broken_ = false;
};

}  // namespace

// On failure the connector has set error and no device is made; on success the device owns the
// socket and closes it.
std::unique_ptr<DeviceHandle> OpenSocketDevice(SocketConnector connect, uint32_t& error) {
    net::Socket socket = connect(error);
    if (socket == net::kNoSocket) return nullptr;
    return std::make_unique<SocketDevice>(std::move(connect), socket);
}

}  // namespace zep3d::lib
