// SPDX-License-Identifier: LGPL-2.1-or-later
// The plugin "zep3d": registers the zep3dsrc element.
#include <gst/gst.h>

#include "zep3d_src.h"

namespace {

gboolean PluginInit(GstPlugin* plugin) {
    return gst_element_register(plugin, "zep3dsrc", GST_RANK_NONE, ZEP3D_TYPE_SRC);
}

}  // namespace

#define PACKAGE "zep3d"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zep3d,
                  "Video from ZEP3D camera interface boards", PluginInit, ZEP3D_GST_VERSION,
                  "LGPL", "ZEP3D SDK", "ZEP3D SDK")
