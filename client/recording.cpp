// SPDX-License-Identifier: LGPL-2.1-or-later
// A recording's steps over a board session.
#include "client/recording.h"

#include <new>

namespace zep3d::client {

std::string RecordingStepText(RecordingStep step, const std::string& board) {
    switch (step) {
        case RecordingStep::kStart:
            return "starting a recording on " + board;
        case RecordingStep::kStop:
            return "stopping the recording on " + board;
        case RecordingStep::kHeader:
            return "reading the recording header of " + board;
        case RecordingStep::kFetch:
            break;
    }
    // Reached by kFetch through its break, so the function returns a text for any value.
    return "fetching the recording of " + board;
}

Recording::Recording(BoardSession& session)
    : session_(session),
      room_(static_cast<uint8_t*>(std::calloc(1, kRecordedMemory)), &std::free) {
    if (!room_) throw std::bad_alloc();
}

RecordingOutcome Recording::Make(RecordingStep step, const std::function<uint32_t()>& call) {
    RecordingOutcome outcome;
    outcome.call = session_.Call(call);
    // `call` is filled in either way; `failedStep` alone decides whether the outcome is Ok.
    if (!outcome.call.Ok()) outcome.failedStep = step;
    return outcome;
}

RecordingOutcome Recording::Start(uint32_t frames) {
    const uint32_t parameters[3] = {frames, 0, 0};
    return Make(RecordingStep::kStart, [&] { return session_.GetLibrary().RecStart(parameters); });
}

RecordingOutcome Recording::Stop() {
    const Library& library = session_.GetLibrary();
    RecordingOutcome outcome = Make(RecordingStep::kStop, [&] { return library.RecStop(); });
    // After a failed stop the header is not read and `indexSize_` keeps its earlier value.
    if (!outcome.Ok()) return outcome;
    ZEP3D_REC_HEADER header{};
    outcome = Make(RecordingStep::kHeader, [&] { return library.RecGetHeader(&header); });
    // A failed header read also gives 0, so RecordedNothing tells something only once this outcome
    // is Ok.
    indexSize_ = outcome.Ok() ? uint32_t{header.IndexSize} : 0;  // a packed field: copied
    return outcome;
}

RecordingOutcome Recording::Fetch() {
    uint32_t got = 0;
    const RecordingOutcome outcome = Make(RecordingStep::kFetch, [&] {
        return session_.GetLibrary().RecGetFrames(room_.get(),
                                                  static_cast<uint32_t>(kRecordedMemory), &got);
    });
    // A failed fetch also withdraws an earlier one, since the room may no longer hold a whole
    // recording.
    fetched_ = outcome.Ok();
    return outcome;
}

std::vector<std::span<const uint8_t>> Recording::Files() const {
    if (!fetched_) return {};
    // The spans point into `room_` without copying, so another Fetch changes the bytes behind
    // those already handed out. The whole room is passed because the walk finds the recording's
    // end from the slots themselves.
    return RecordedFrames(std::span<const uint8_t>(room_.get(), kRecordedMemory));
}

}  // namespace zep3d::client
