// SPDX-License-Identifier: LGPL-2.1-or-later
// The plugin "zep3d": registers the zep3dsrc element and the zep3ddeviceprovider that lists
// the boards for device monitors.
#include <gst/gst.h>

#include "device_provider.h"
#include "zep3d_src.h"

namespace {

gboolean PluginInit(GstPlugin* plugin) {
    return gst_element_register(plugin, "zep3dsrc", GST_RANK_NONE, ZEP3D_TYPE_SRC) &&
           gst_device_provider_register(plugin, "zep3ddeviceprovider", GST_RANK_PRIMARY,
                                        ZEP3D_TYPE_DEVICE_PROVIDER);
}

}  // namespace

#define PACKAGE "zep3d"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zep3d,
                  "Video from ZEP3D camera interface boards", PluginInit, ZEP3D_GST_VERSION,
                  "LGPL", "ZEP3D SDK", "ZEP3D SDK")
