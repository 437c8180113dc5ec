// SPDX-License-Identifier: LGPL-2.1-or-later
// The monitor stream of a board session.
#include "client/frame_source.h"

namespace zep3d::client {

namespace {

using SteadyClock = std::chrono::steady_clock;

}  // namespace

// Calls watched by the session with `bound`; pauses end at an interruption or a cancel; a wait
// gives up at its deadline or when the session is interrupted.
class FrameSource::SessionControl final : public StreamControl {
public:
    SessionControl(BoardSession& session, std::optional<Milliseconds> bound,
                   std::optional<Milliseconds> wait)
        : session_(session),
          bound_(bound),
          deadline_(wait ? SteadyClock::now() + *wait : SteadyClock::time_point::max()) {}

    uint32_t Call(const std::function<uint32_t()>& call, bool& timedOut) override {
        const uint32_t result = session_.Watched(call, bound_);
        timedOut = false;
        if (result != ZEP3D_OK) {
            // Asked now: the port reset that follows a failed read arms the watchdog afresh.
            const FailureKind kind = session_.FailureOf(result);
            if (!firstFailure_) firstFailure_ = kind;
            timedOut = kind == FailureKind::kTimedOut;
        }
        return result;
    }
    bool Pause(std::chrono::milliseconds pause) override {
        if (session_.Pause(pause)) return true;
        interrupted_ = true;
        return false;
    }
    bool GiveUp() override {
        if (session_.Interrupted()) {
            interrupted_ = true;
            return true;
        }
        return SteadyClock::now() >= deadline_;
    }
    bool Interrupted() const { return interrupted_; }
    // What the step's first failed call meant (the step's own call; later ones are its resets).
    FailureKind FirstFailure() const { return firstFailure_.value_or(FailureKind::kResult); }

private:
    std::optional<FailureKind> firstFailure_;
    BoardSession& session_;
    std::optional<Milliseconds> bound_;
    SteadyClock::time_point deadline_;
    bool interrupted_ = false;
};

FrameSource::FrameSource(BoardSession& session, FrameSourcePolicy policy,
                         std::optional<Milliseconds> timeout)
    : session_(session),
      policy_(policy),
      stream_(session.GetLibrary(), MonitorPolicy{policy.picturePollPause, policy.framePollPause}),
      timeout_(timeout) {}

SourceStep FrameSource::Step(const StreamStep& step, SourceOutcome gaveUp,
                             const SessionControl& control) const {
    const bool interrupted = control.Interrupted();
    switch (step.outcome) {
        case StreamOutcome::kOk:
            return {};
        case StreamOutcome::kFailed:
            return {SourceOutcome::kFailed, step.result, control.FirstFailure()};
        case StreamOutcome::kGaveUp:
            return {interrupted ? SourceOutcome::kInterrupted : gaveUp, step.result};
        case StreamOutcome::kCancelled:
            return {SourceOutcome::kInterrupted, step.result};
        case StreamOutcome::kZeroSize:
            return {SourceOutcome::kZeroSize, step.result};
        case StreamOutcome::kWrongLength:
            return {SourceOutcome::kWrongLength, step.result};
    }
    return {SourceOutcome::kFailed, step.result};
}

SourceStep FrameSource::Start(ZEP3D_STATUS& status) {
    SessionControl control(session_, timeout_, timeout_);
    const StreamStep picture = stream_.AwaitPicture(status, control);
    if (!picture.Ok()) return Step(picture, SourceOutcome::kNoPicture, control);
    // The whole picture: the board's answer decides what it sends, the header tells.
    const ZEP3D_MON_PARAM window{0, 0, status.OrgSizeW, status.OrgSizeH};
    return Step(stream_.Start(window, control), SourceOutcome::kFailed, control);
}

SourceStep FrameSource::WaitForFrame() {
    SessionControl control(session_, timeout_, timeout_);
    return Step(stream_.WaitForFrame(control), SourceOutcome::kNoFrame, control);
}

SourceStep FrameSource::ReadHeader(ZEP3D_FRAME_HEADER& header) {
    SessionControl control(session_, timeout_, timeout_);
    const StreamStep step = stream_.ReadHeader(header, control);
    if (!step.Ok()) return Step(step, SourceOutcome::kFailed, control);
    if (header.MonSizeW > policy_.largestSide || header.MonSizeH > policy_.largestSide) {
        // A board out of step: the port reset brings it back for the next frame.
        (void)session_.Watched([&] { return session_.GetLibrary().BusReset(); }, timeout_);
        return {SourceOutcome::kImpossibleSize};
    }
    return {};
}

SourceStep FrameSource::ReadFrame(void* buffer, uint32_t request, uint32_t& got) {
    SessionControl control(session_, timeout_, timeout_);
    return Step(stream_.ReadFrame(buffer, request, got, control), SourceOutcome::kFailed,
                control);
}

SourceStep FrameSource::Stop() {
    const std::optional<Milliseconds> bound = policy_.stopBound ? policy_.stopBound : timeout_;
    SessionControl control(session_, bound, std::nullopt);
    const StreamStep stop = stream_.Stop(control);
    if (!stop.Ok()) return Step(stop, SourceOutcome::kFailed, control);
    (void)stream_.Drain(policy_.drainFrames, policy_.largestSide, control);
    return {};
}

void FrameSource::Abandon(Milliseconds bound) {
    // Its result is not reported: the stream has failed already.
    (void)session_.Watched([&] { return session_.GetLibrary().MonStop(); }, bound);
}

}  // namespace zep3d::client
