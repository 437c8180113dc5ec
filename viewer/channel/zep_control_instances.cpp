// SPDX-License-Identifier: LGPL-2.1-or-later
// The four process-wide channel controllers.
#include "viewer/channel/zep_control_instances.h"

// Defines the four controllers in slot order, which is also their construction order, and maps a
// slot number to one of them; numbers outside 1 to 4 get slot 1's controller.
CZepControl1 theZepControl1;
CZepControl2 theZepControl2;
CZepControl3 theZepControl3;
CZepControl4 theZepControl4;

zep3d::viewer::ChannelController& ZepControlOfSlot(int slot) {
    switch (slot) {
        case 2:
            return theZepControl2;
        case 3:
            return theZepControl3;
        case 4:
            return theZepControl4;
        default:
            return theZepControl1;
    }
}
