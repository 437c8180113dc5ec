// SPDX-License-Identifier: LGPL-2.1-or-later
// The media type of the server's mounts.
#include "serve/serve_media.h"

#include <string>

#include "serve/media_lifecycle.h"

// Adds one step to the stock RTSP media: once the parent class has handled a message from the
// pipeline's bus, an error or the end of the stream is also reported to the attached
// MediaLifecycle. AttachLifecycle stores that pointer as object data on the media, and
// HandleMessage looks it up again for each message.
struct _Zep3dServeMedia {
    GstRTSPMedia parent;
};

G_DEFINE_TYPE(Zep3dServeMedia, zep3d_serve_media, GST_TYPE_RTSP_MEDIA)

namespace zep3d::serve {
namespace {

constexpr const char* kLifecycleKey = "zep3d-serve-lifecycle";

gboolean HandleMessage(GstRTSPMedia* media, GstMessage* message) {
    const gboolean handled =
        GST_RTSP_MEDIA_CLASS(zep3d_serve_media_parent_class)->handle_message(media, message);
    MediaLifecycle* lifecycle = LifecycleOf(media);
    // With nothing attached the media behaves as a plain GstRTSPMedia.
    if (lifecycle == nullptr) return handled;
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            // Copied, because the text goes with the GError freed on the next line.
            const std::string what = error != nullptr ? error->message : "unknown error";
            if (error != nullptr) g_error_free(error);
            lifecycle->Ended(media, what);
            break;
        }
        case GST_MESSAGE_EOS:
            lifecycle->Ended(media, "end of stream");
            break;
        default:
            break;
    }
    return handled;
}

}  // namespace

MediaLifecycle* LifecycleOf(GstRTSPMedia* media) {
    return static_cast<MediaLifecycle*>(g_object_get_data(G_OBJECT(media), kLifecycleKey));
}

void AttachLifecycle(GstRTSPMedia* media, MediaLifecycle* lifecycle) {
    // Stored without a destroy function: the media does not own the lifecycle, and a null pointer
    // removes the entry.
    g_object_set_data(G_OBJECT(media), kLifecycleKey, lifecycle);
}

}  // namespace zep3d::serve

static void zep3d_serve_media_init(Zep3dServeMedia*) {}

static void zep3d_serve_media_class_init(Zep3dServeMediaClass* klass) {
    GST_RTSP_MEDIA_CLASS(klass)->handle_message = zep3d::serve::HandleMessage;
}
