// SPDX-License-Identifier: LGPL-2.1-or-later
// libusb's results as errno values, the system errors the library reports.
#pragma once

namespace zep3d::lib::usb {

// A libusb_error (negative) as an errno value; 0 for success or a positive count.
int ErrnoFromLibusbError(int error);
// A finished transfer's libusb_transfer_status as an errno value (0 when it completed).
int ErrnoFromTransferStatus(int status);

}  // namespace zep3d::lib::usb
