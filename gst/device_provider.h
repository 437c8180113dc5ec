// SPDX-License-Identifier: LGPL-2.1-or-later
// zep3ddeviceprovider: the boards of the process's device directory as devices of class
// "Video/Source" for a GstDeviceMonitor, each making a zep3dsrc set to its board. While started
// it watches the device directory's class folders and adds and removes boards as they come and
// go.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define ZEP3D_TYPE_DEVICE_PROVIDER (zep3d_device_provider_get_type())
G_DECLARE_FINAL_TYPE(Zep3dDeviceProvider, zep3d_device_provider, ZEP3D, DEVICE_PROVIDER,
                     GstDeviceProvider)

#define ZEP3D_TYPE_DEVICE (zep3d_device_get_type())
G_DECLARE_FINAL_TYPE(Zep3dDevice, zep3d_device, ZEP3D, DEVICE, GstDevice)

G_END_DECLS
