// SPDX-License-Identifier: LGPL-2.1-or-later
// The monitor stream's read recipe.
#include "monitor_stream.h"

#include <thread>

namespace zep3d::client {

// Widening `width` first makes the whole product 64-bit: 65536 x 65536 would wrap to 0 in 32 bits.
uint64_t FrameBytes(uint32_t width, uint32_t height, int32_t pictureType) {
    const uint64_t bytesPerPixel = pictureType == ZEP3D_PICTURE_ONE_BYTE ? 1 : 2;
    return uint64_t{width} * height * bytesPerPixel;
}

uint64_t FrameRequest(uint64_t frameBytes) {
    // Integer division drops the remainder, so adding 63 first rounds up: 100 gives 163 / 64 = 2,
    // thus 128, while 128 stays 128 and 0 stays 0.
    return (frameBytes + kFrameRequestGranule - 1) / kFrameRequestGranule * kFrameRequestGranule;
}

uint32_t StreamControl::Call(const std::function<uint32_t()>& call, bool& timedOut) {
    timedOut = false;
    return call();
}

bool StreamControl::Pause(std::chrono::milliseconds pause) {
    std::this_thread::sleep_for(pause);
    return true;
}

// Each library call of the stream passes through here, so the front end's control can bound or
// watch it. A failure keeps the library's own code in `result`.
StreamStep MonitorStream::Run(const std::function<uint32_t()>& call, StreamControl& control) const {
    StreamStep step;
    step.result = control.Call(call, step.timedOut);
    if (step.result != ZEP3D_OK) step.outcome = StreamOutcome::kFailed;
    return step;
}

StreamStep MonitorStream::AwaitPicture(ZEP3D_STATUS& status, StreamControl& control) const {
    for (;;) {
        // Cleared in each round, so sizes left from an earlier read can't pass for a picture.
        status = {};
        const StreamStep step = Run([&] { return library_.GetStatus(&status); }, control);
        if (!step.Ok()) return step;
        if (status.OrgSizeW > 0 && status.OrgSizeH > 0) return step;
        // Asked only after a read, so even a wait whose time is already up looks at the board
        // once.
        if (control.GiveUp()) return {StreamOutcome::kGaveUp};
        if (!control.Pause(policy_.picturePollPause)) return {StreamOutcome::kCancelled};
    }
}

StreamStep MonitorStream::Start(const ZEP3D_MON_PARAM& window, StreamControl& control) const {
    return Run([&] { return library_.MonStart(&window); }, control);
}

StreamStep MonitorStream::WaitForFrame(StreamControl& control) const {
    for (;;) {
        if (control.GiveUp()) return {StreamOutcome::kGaveUp};
        uint32_t state = 0;
        const StreamStep step = Run([&] { return library_.GetStatus2(&state); }, control);
        // A failed poll and a ready frame both leave here; the caller tells them apart by the
        // outcome.
        if (!step.Ok() || state == ZEP3D_FRAME_STATE_READY) return step;
        control.NotReady();
        // Without a pause each poll is one exchange with the board, which paces the loop.
        if (policy_.framePollPause.count() > 0 && !control.Pause(policy_.framePollPause)) {
            return {StreamOutcome::kCancelled};
        }
    }
}

StreamStep MonitorStream::ReadHeader(ZEP3D_FRAME_HEADER& header, StreamControl& control) const {
    header = {};
    const StreamStep step = Run([&] { return library_.MonGetHeader(&header); }, control);
    // A failed read returns without a port reset. Only a successful read with a zero side, such as
    // 1920 x 0, goes on to the recovery below.
    if (!step.Ok() || (header.MonSizeW > 0 && header.MonSizeH > 0)) return step;
    // Both results are ignored: the size error is what the caller needs to know.
    Run([&] { return library_.BusReset(); }, control);
    Run(
        [&] {
            ZEP3D_PARAM zeros{};
            return library_.SetParam(&zeros);
        },
        control);
    return {StreamOutcome::kZeroSize};
}

StreamStep MonitorStream::ReadFrame(void* buffer, uint32_t request, uint32_t& got,
                                    StreamControl& control) const {
    got = 0;
    StreamStep step = Run([&] { return library_.MonGetFrame(buffer, request, &got); }, control);
    if (step.Ok() && got == request) return step;
    // Bytes of this frame may still wait in the data pipe and would be read as the start of the
    // next one: reset the port to clear them. Its result changes nothing here.
    Run([&] { return library_.BusReset(); }, control);
    // A failed read keeps kFailed and its own code. Only a read that succeeded with the wrong
    // length is relabelled, so its `result` is still ZEP3D_OK.
    if (step.Ok()) step.outcome = StreamOutcome::kWrongLength;
    return step;
}

StreamStep MonitorStream::Stop(StreamControl& control) const {
    const StreamStep step = Run([&] { return library_.MonStop(); }, control);
    // The caller gets the stop's failure even when the reset succeeds.
    if (!step.Ok()) Run([&] { return library_.BusReset(); }, control);
    return step;
}

bool MonitorStream::Drain(int maxFrames, uint32_t maxSide, StreamControl& control) const {
    std::vector<uint8_t> scratch;
    for (int frames = 0; frames < maxFrames; ++frames) {
        uint32_t state = 0;
        if (!Run([&] { return library_.GetStatus2(&state); }, control).Ok()) return false;
        if (state != ZEP3D_FRAME_STATE_READY) return true;
        ZEP3D_FRAME_HEADER header{};
        if (!ReadHeader(header, control).Ok()) return false;
        // Checked before the buffer grows, which also keeps the size within the 32-bit cast below:
        // at 8192 a side, two bytes per pixel make 134,217,728 bytes.
        if (header.MonSizeW > maxSide || header.MonSizeH > maxSide) return false;
        scratch.resize(FrameRequest(FrameBytes(header.MonSizeW, header.MonSizeH)));
        uint32_t got = 0;
        if (!ReadFrame(scratch.data(), static_cast<uint32_t>(scratch.size()), got, control).Ok()) {
            return false;
        }
    }
    // The state is not polled again after the last permitted frame, so with `maxFrames` 4 a board
    // that held exactly four also ends here. False therefore means "not confirmed empty".
    return false;  // the board kept reporting frames
}

}  // namespace zep3d::client
