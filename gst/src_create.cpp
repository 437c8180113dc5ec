// SPDX-License-Identifier: LGPL-2.1-or-later
// zep3dsrc: the streaming loop: start the stream, wait for a frame, read its header, renegotiate
// when it changed, read the frame into a pool buffer, timestamp it and count what was lost.
#include "src_element.h"

namespace zep3d::gst {
namespace {

// Frames of the wrong length in a row after which the board is taken to be broken.
constexpr int kMaxBadFramesInRow = 10;

// Posts an element error and ends the stream.
GstFlowReturn StreamFailed(Zep3dSrc* self, const std::string& message) {
    GST_ELEMENT_ERROR(self, RESOURCE, READ, ("%s", message.c_str()), (nullptr));
    return GST_FLOW_ERROR;
}

// After a cancelled wait: while the element is paused, waits (without the board) until it plays
// again and answers true; answers false when a flush cancelled it. Neither (the buffer pool
// flushed just before the flush reaches the element): true, and create tries again.
bool SuspendWhilePausing(ElementState& state, std::unique_lock<std::mutex>& hold) {
    hold.unlock();
    bool flushing = false;
    {
        std::unique_lock lock(state.suspendMutex);
        state.resumed.wait(lock, [&] { return !state.pausing || state.flushing; });
        flushing = state.flushing;
    }
    hold.lock();
    return !flushing;
}

// Stamps and counts a frame that goes downstream.
void Deliver(ElementState& state, GstBuffer* buffer, GstClockTime taken,
             const FrameFormat& format) {
    state.badFramesInRow = 0;
    GST_BUFFER_PTS(buffer) = taken;
    GST_BUFFER_DTS(buffer) = taken;
    GST_BUFFER_DURATION(buffer) = FrameDuration(format.fpsCentis);
    GST_BUFFER_OFFSET(buffer) = state.offset;
    GST_BUFFER_OFFSET_END(buffer) = ++state.offset;
    if (state.discont) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    state.discont = false;
    state.framesDelivered.fetch_add(1, std::memory_order_relaxed);
}

// The pipeline's running time now; GST_CLOCK_TIME_NONE without a clock.
GstClockTime RunningTimeNow(Zep3dSrc* self) {
    GstClock* clock = gst_element_get_clock(GST_ELEMENT(self));
    if (clock == nullptr) return GST_CLOCK_TIME_NONE;
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    const GstClockTime base = gst_element_get_base_time(GST_ELEMENT(self));
    return now > base ? now - base : 0;
}

// Reads the ready frame into a buffer of the pool. `buffer` is set on success only.
Outcome ReadIntoBuffer(Zep3dSrc* self, const FrameFormat& format, GstBuffer*& buffer,
                       std::string& message) {
    ElementState& state = self->state;
    GstBufferPool* pool = gst_base_src_get_buffer_pool(GST_BASE_SRC(self));
    if (pool == nullptr) {
        message = "No buffer pool for the frames";
        return Outcome::kFailed;
    }
    GstBuffer* fresh = nullptr;
    const GstFlowReturn acquired = gst_buffer_pool_acquire_buffer(pool, &fresh, nullptr);
    gst_object_unref(pool);
    if (acquired != GST_FLOW_OK) return Outcome::kCancelled;  // the pool is flushing
    const auto request = static_cast<uint32_t>(RequestBytes(format.width, format.height));
    GstMapInfo map;
    if (!gst_buffer_map(fresh, &map, GST_MAP_WRITE) || map.size < request) {
        if (map.memory != nullptr) gst_buffer_unmap(fresh, &map);
        gst_buffer_unref(fresh);
        message = "A pool buffer cannot hold a frame";
        return Outcome::kFailed;
    }
    const Outcome outcome = state.stream->ReadFrame(map.data, request, message);
    gst_buffer_unmap(fresh, &map);
    if (outcome != Outcome::kOk) {
        gst_buffer_unref(fresh);
        return outcome;
    }
    gst_buffer_set_size(fresh, static_cast<gssize>(FrameBytes(format.width, format.height)));
    buffer = fresh;
    return Outcome::kOk;
}

}  // namespace

GstFlowReturn Create(GstPushSrc* push, GstBuffer** out) {
    Zep3dSrc* self = ZEP3D_SRC(push);
    ElementState& state = self->state;
    std::unique_lock hold(state.streaming);
    std::string message;
    for (;;) {
        const Settings settings = SettingsOf(self);
        state.stream->SetTimeout(std::chrono::seconds(settings.timeout));
        Outcome outcome = Outcome::kOk;
        if (!state.monitoring) {
            outcome = state.stream->Start(message);
            if (outcome == Outcome::kOk) {
                state.monitoring = true;
                state.discont = true;
            }
        }
        if (outcome == Outcome::kOk) outcome = state.stream->WaitForFrame(message);
        if (outcome == Outcome::kOk) {
            // The frame was taken when the board reported it ready.
            const GstClockTime taken = RunningTimeNow(self);
            FrameHeader header;
            outcome = state.stream->ReadHeader(header, message);
            if (outcome == Outcome::kOk) {
                const FrameFormat format{FormatOfPictureType(settings.pictureType), header.width,
                                         header.height, header.fpsCentis};
                if (NegotiatedOf(self) != format) {
                    const GstFlowReturn negotiated = Renegotiate(self, format);
                    if (negotiated != GST_FLOW_OK) return negotiated;
                }
                if (header.dropped > 0) {
                    state.framesDropped.fetch_add(header.dropped, std::memory_order_relaxed);
                    state.discont = true;
                }
                GstBuffer* buffer = nullptr;
                outcome = ReadIntoBuffer(self, format, buffer, message);
                if (outcome == Outcome::kOk) {
                    Deliver(state, buffer, taken, format);
                    *out = buffer;
                    return GST_FLOW_OK;
                }
                if (outcome == Outcome::kBadFrame) {  // a frame of the wrong length is lost
                    state.framesDropped.fetch_add(1, std::memory_order_relaxed);
                }
            }
        }
        switch (outcome) {
            case Outcome::kCancelled:
                if (!SuspendWhilePausing(state, hold)) return GST_FLOW_FLUSHING;
                break;  // playing again: the stream starts afresh
            case Outcome::kBadFrame:
                state.discont = true;
                if (++state.badFramesInRow > kMaxBadFramesInRow) {
                    return StreamFailed(self, message + " (" +
                                                  std::to_string(state.badFramesInRow) +
                                                  " bad frames in a row)");
                }
                GST_ELEMENT_WARNING(self, STREAM, DECODE, ("%s", message.c_str()), (nullptr));
                break;
            default:
                return StreamFailed(self, message);
        }
    }
}

}  // namespace zep3d::gst
