// SPDX-License-Identifier: LGPL-2.1-or-later
// CZepControl1 to CZepControl4: the channel controller bound to the library build of each slot.
#pragma once

#include "viewer/channel/channel_controller.h"

// Each class calls only its own slot's build (ZEP3D<n>_...), shows its messages through the
// process message service and pauses in real time. One object of each lives for the whole
// process (zep_control_instances.h).
class CZepControl1 final : public zep3d::viewer::ChannelController {
public:
    CZepControl1();
};

class CZepControl2 final : public zep3d::viewer::ChannelController {
public:
    CZepControl2();
};

class CZepControl3 final : public zep3d::viewer::ChannelController {
public:
    CZepControl3();
};

class CZepControl4 final : public zep3d::viewer::ChannelController {
public:
    CZepControl4();
};
