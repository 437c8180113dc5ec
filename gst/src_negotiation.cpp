// SPDX-License-Identifier: LGPL-2.1-or-later
// zep3dsrc: caps, negotiation, the buffer pool and the latency.
#include "src_element.h"

namespace zep3d::gst {

GstCaps* GetCaps(GstBaseSrc* base, GstCaps* filter) {
    Zep3dSrc* self = ZEP3D_SRC(base);
    const std::optional<FrameFormat> negotiated = NegotiatedOf(self);
    GstCaps* caps = nullptr;
    if (negotiated) {
        caps = CapsOf(*negotiated);
    } else {
        caps = CapsOfFormatOnly(FormatOfPictureType(SettingsOf(self).pictureType));
    }
    if (filter != nullptr) {
        GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(caps);
        caps = both;
    }
    return caps;
}

// The caps come with the first frame header: until then there is nothing to negotiate.
gboolean Negotiate(GstBaseSrc* base) {
    ElementState& state = State(base);
    if (state.wanted.format == GST_VIDEO_FORMAT_UNKNOWN) return TRUE;
    GstCaps* caps = CapsOf(state.wanted);
    if (caps == nullptr) return FALSE;
    GstCaps* accepted = gst_pad_peer_query_caps(GST_BASE_SRC_PAD(base), caps);
    const bool acceptable = accepted == nullptr || !gst_caps_is_empty(accepted);
    if (accepted != nullptr) gst_caps_unref(accepted);
    gboolean result = FALSE;
    if (acceptable && gst_base_src_set_caps(base, caps)) {
        SetNegotiated(base, state.wanted);
        result = TRUE;
    }
    gst_caps_unref(caps);
    return result;
}

gboolean DecideAllocation(GstBaseSrc* base, GstQuery* query) {
    const std::optional<FrameFormat> negotiated = NegotiatedOf(base);
    if (!negotiated) return TRUE;  // no caps yet: no frame size, no pool
    return DecideAllocation(query, *negotiated) ? TRUE : FALSE;
}

gboolean Query(GstBaseSrc* base, GstQuery* query) {
    if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
        // A frame is ready one frame interval after its exposure began, and the board holds
        // only that one frame.
        const std::optional<FrameFormat> negotiated = NegotiatedOf(base);
        const GstClockTime frame =
            negotiated ? FrameDuration(negotiated->fpsCentis) : GST_CLOCK_TIME_NONE;
        if (GST_CLOCK_TIME_IS_VALID(frame)) {
            gst_query_set_latency(query, TRUE, frame, frame);
        } else {
            gst_query_set_latency(query, TRUE, 0, GST_CLOCK_TIME_NONE);  // no frame seen yet
        }
        return TRUE;
    }
    return BaseClass()->query(base, query);
}

// Sends caps for `format` before the frame is read into a buffer of the new size.
GstFlowReturn Renegotiate(Zep3dSrc* self, const FrameFormat& format) {
    ElementState& state = self->state;
    const std::optional<FrameFormat> before = NegotiatedOf(self);
    const bool rateChanged = !before || before->fpsCentis != format.fpsCentis;
    state.wanted = format;
    if (!gst_base_src_negotiate(GST_BASE_SRC(self))) {
        if (state.opened->Session().Cancelled()) return GST_FLOW_FLUSHING;
        GST_ELEMENT_ERROR(self, STREAM, FORMAT,
                          ("Downstream does not accept %s frames of %u x %u",
                           gst_video_format_to_string(format.format), format.width, format.height),
                          (nullptr));
        return GST_FLOW_NOT_NEGOTIATED;
    }
    GST_INFO_OBJECT(self, "frames of %u x %u at %u.%02u/s", format.width, format.height,
                    format.fpsCentis / 100, format.fpsCentis % 100);
    if (rateChanged) {
        // The latency is one frame interval: let the pipeline ask again.
        gst_element_post_message(GST_ELEMENT(self), gst_message_new_latency(GST_OBJECT(self)));
    }
    return GST_FLOW_OK;
}

}  // namespace zep3d::gst
