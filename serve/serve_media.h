// SPDX-License-Identifier: LGPL-2.1-or-later
// The media type of the server's mounts: a GstRTSPMedia that reports its end (an error or the
// end of the stream on its pipeline's bus) to the media lifecycle, which then tells its clients.
#pragma once

#include <gst/rtsp-server/rtsp-server.h>

G_BEGIN_DECLS

#define ZEP3D_TYPE_SERVE_MEDIA (zep3d_serve_media_get_type())
G_DECLARE_FINAL_TYPE(Zep3dServeMedia, zep3d_serve_media, ZEP3D, SERVE_MEDIA, GstRTSPMedia)

G_END_DECLS

namespace zep3d::serve {

class MediaLifecycle;

// Marks `media` as followed by `lifecycle` (none when null): its end is reported there.
void AttachLifecycle(GstRTSPMedia* media, MediaLifecycle* lifecycle);
MediaLifecycle* LifecycleOf(GstRTSPMedia* media);

}  // namespace zep3d::serve
