// SPDX-License-Identifier: LGPL-2.1-or-later
// The board seen from its USB pipes, with no transport in it: reassembles command blocks from
// the out-pipes, decodes and answers them, and fills the in-pipe transfer queues.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "boardsim/model/board_config.h"
#include "boardsim/model/board_trace.h"
#include "boardsim/model/clock.h"
#include "boardsim/model/faults.h"
#include "boardsim/model/frame_pattern.h"
#include "boardsim/model/i2c_bus.h"
#include "boardsim/model/monitor_stream.h"
#include "boardsim/model/recording.h"
#include "boardsim/model/transfer_queue.h"
#include "boardsim/model/update_state.h"

namespace zep3d::boardsim {

inline constexpr uint32_t kMaxParameterBytes = 1u << 20;
inline constexpr uint32_t kMaxI2cRead = 4096;
inline constexpr uint32_t kHwVersion = 0x0102;
inline constexpr uint32_t kFwVersion = 0x0310;

class BoardModel {
public:
    // `pattern` null: the moving colour bars.
    BoardModel(const BoardConfig& config, const Clock& clock,
               std::unique_ptr<FramePattern> pattern = nullptr);

    const BoardConfig& Config() const { return config_; }

    // Bytes the host wrote to an out-pipe (endpoint 0x01 or 0x02).
    void Receive(uint8_t endpoint, std::span<const uint8_t> bytes);
    // The transfer queue of an in-pipe (0x81 or 0x82); null for another endpoint.
    TransferQueue* InPipe(uint8_t endpoint);
    uint8_t DataOutEndpoint() const;
    uint8_t DataInEndpoint() const;

    // A USB reset: pipe queues, partial blocks, held commands and a pending download go.
    void BusReset();
    // The board starts afresh (after a device reset or a replug): also stops streams.
    void PowerOn();
    // True once after a device-reset command was answered.
    bool TakeResetRequest();

    FaultSwitches& Faults() { return faults_; }
    bool Stalled() const { return stalled_; }
    void Stall() { stalled_ = true; }
    // Ends a stall; commands received meanwhile are answered now, in order.
    void Release();

    // Inspection.
    I2cBus& I2c() { return i2c_; }
    const I2cBus& I2c() const { return i2c_; }
    const UpdateState& Updates() const { return updates_; }
    const MonitorStream& Stream() const { return stream_; }
    const Recording& GetRecording() const { return recording_; }
    const std::deque<uint32_t>& Sequences() const { return sequences_; }
    const std::vector<uint32_t>& LastParam() const { return lastParam_; }
    size_t HeldCommands() const { return held_.size(); }
    bool CameraPowered() const;
    // What the board holds right now (stall, held and partial commands, queued transfers,
    // armed faults), one line, and its recent events.
    std::string DescribeState() const;
    BoardTrace& Trace() { return trace_; }
    const BoardTrace& Trace() const { return trace_; }

private:
    struct Command {
        uint32_t code = 0;
        uint32_t sequence = 0;
        std::span<const uint8_t> params;
        uint32_t Word(size_t i) const;  // parameter word i, 0 when missing
        bool HasWords(size_t n) const { return params.size() >= n * 4; }
    };
    struct Reply {
        uint32_t status = board_status::kSuccess;
        std::vector<uint8_t> payload;
        bool emptyPayload = false;  // payload length word 0 (payload bytes still sent)
        bool sendsData = false;     // a data transfer follows the response
        std::vector<Segment> data;
        size_t stallAt = SIZE_MAX;  // the board stalls after this many data bytes
    };
    static Reply StatusOnly(uint32_t status) {
        Reply r;
        r.status = status;
        return r;
    }

    size_t TakeCommandBytes(std::span<const uint8_t> bytes);
    void ExecuteBlock(const std::vector<uint8_t>& block);
    void Run(const Command& c);
    Reply Dispatch(const Command& c);
    void Respond(const Command& c, Reply reply);
    void Queue(TransferQueue& pipe, std::vector<Segment> segments, size_t stallAt = SIZE_MAX);
    uint32_t UsualPayloadSize(const Command& c) const;

    // Command handlers (command_handlers.cpp).
    Reply OnMonStart(const Command& c);
    Reply OnMonStop();
    Reply OnRecStart(const Command& c);
    Reply OnRecStop();
    Reply OnSetParam(const Command& c);
    Reply OnGpio(const Command& c);
    Reply OnAnnounce(const Command& c);
    Reply OnPllSet(const Command& c);
    Reply OnGetStatus();
    Reply OnGetStatus2();
    Reply OnMonGetHeader();
    Reply OnMonGetFrame();
    Reply OnRecGetHeader();
    Reply OnRecGetFrames();
    // I2C (i2c_handlers.cpp).
    Reply OnI2cStart(const Command& c);
    Reply OnI2cOneByteWrite(const Command& c);
    Reply OnI2cOneByteRead(const Command& c);
    Reply OnI2cBlockWrite(const Command& c);
    Reply OnI2cBlockRead(const Command& c, bool extended);
    Reply OnI2cBufferWrite(const Command& c);

    FrameGeometry PictureGeometry(const Window& requested) const;

    BoardConfig config_;
    const Clock& clock_;
    std::unique_ptr<FramePattern> pattern_;
    I2cBus i2c_;
    MonitorStream stream_;
    Recording recording_;
    UpdateState updates_;
    TransferQueue commandIn_, dataIn_;
    std::vector<uint8_t> partial_;           // command block being reassembled
    std::deque<std::vector<uint8_t>> held_;  // blocks received while stalled
    FaultSwitches faults_;
    bool stalled_ = false;
    bool frameStall_ = false;  // the stall came from a stalled frame: a bus reset ends it
    bool resetRequested_ = false;
    std::deque<uint32_t> sequences_;
    std::map<uint32_t, uint32_t> gpio_;
    std::vector<uint32_t> lastParam_;
    uint32_t i2cMode_ = 0;
    BoardTrace trace_;
};

}  // namespace zep3d::boardsim
