// SPDX-License-Identifier: LGPL-2.1-or-later
// The four slot-bound controller classes.
#include "viewer/channel/zep_controls.h"

using zep3d::viewer::BindingOfSlot;
using zep3d::viewer::ProcessMessageService;
using zep3d::viewer::SystemSleeper;

// The constructors differ only in the slot number given to BindingOfSlot; message service and
// sleeper come from the same calls for all four. Binding and sleeper are function-local statics,
// so they exist even when a controller is constructed during static initialisation.
CZepControl1::CZepControl1()
    : ChannelController(BindingOfSlot(1), ProcessMessageService(), SystemSleeper::Instance()) {}

CZepControl2::CZepControl2()
    : ChannelController(BindingOfSlot(2), ProcessMessageService(), SystemSleeper::Instance()) {}

CZepControl3::CZepControl3()
    : ChannelController(BindingOfSlot(3), ProcessMessageService(), SystemSleeper::Instance()) {}

CZepControl4::CZepControl4()
    : ChannelController(BindingOfSlot(4), ProcessMessageService(), SystemSleeper::Instance()) {}
