// SPDX-License-Identifier: LGPL-2.1-or-later
// zep3dsrc: a live source element that streams one board's monitor frames.
#pragma once

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define ZEP3D_TYPE_SRC (zep3d_src_get_type())
G_DECLARE_FINAL_TYPE(Zep3dSrc, zep3d_src, ZEP3D, SRC, GstPushSrc)

G_END_DECLS
