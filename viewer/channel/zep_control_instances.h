// SPDX-License-Identifier: LGPL-2.1-or-later
// The process-wide channel controllers, one per board slot.
#pragma once

#include "viewer/channel/zep_controls.h"

// Constructed before the application object starts (each calls its build's Init) and destroyed
// at process end (each calls its build's End).
extern CZepControl1 theZepControl1;
extern CZepControl2 theZepControl2;
extern CZepControl3 theZepControl3;
extern CZepControl4 theZepControl4;

// The controller of slot 1 to 4, for the console's and the monitoring's slot loops.
zep3d::viewer::ChannelController& ZepControlOfSlot(int slot);
