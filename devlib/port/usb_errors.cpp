// SPDX-License-Identifier: LGPL-2.1-or-later
// Mapping of libusb error codes and transfer states to errno values.
#include "usb_errors.h"

#include <libusb.h>

#include <cerrno>

namespace zep3d::lib::usb {

// Turns libusb's two kinds of result into errno values: call return codes here, and the final
// state of a submitted transfer in the function below. Both are stateless, and unknown failures
// become EIO.
int ErrnoFromLibusbError(int error) {
    if (error >= 0) return 0;
    switch (error) {
        case LIBUSB_ERROR_IO:
            return EIO;
        case LIBUSB_ERROR_INVALID_PARAM:
            return EINVAL;
        case LIBUSB_ERROR_ACCESS:
            return EACCES;
        case LIBUSB_ERROR_NO_DEVICE:
            return ENODEV;
        // ResetPort handles this code itself and answers ENODEV, so ENOENT comes from the other
        // calls.
        case LIBUSB_ERROR_NOT_FOUND:
            return ENOENT;
        case LIBUSB_ERROR_BUSY:
            return EBUSY;
        case LIBUSB_ERROR_TIMEOUT:
            return ETIMEDOUT;
        case LIBUSB_ERROR_OVERFLOW:
            return EOVERFLOW;
        case LIBUSB_ERROR_PIPE:
            return EPIPE;
        case LIBUSB_ERROR_INTERRUPTED:
            return EINTR;
        case LIBUSB_ERROR_NO_MEM:
            return ENOMEM;
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return ENOTSUP;
        default:
            return EIO;  // LIBUSB_ERROR_OTHER and codes of later versions
    }
}

// Statuses are not negative, so ErrnoFromLibusbError would report a stall (4) as 0, success.
int ErrnoFromTransferStatus(int status) {
    switch (status) {
        case LIBUSB_TRANSFER_COMPLETED:
            return 0;
        case LIBUSB_TRANSFER_TIMED_OUT:
            return ETIMEDOUT;
        // What a waiting bulk transfer returns after CancelPendingTransfers, as in a bus reset.
        case LIBUSB_TRANSFER_CANCELLED:
            return ECANCELED;
        // StringDescriptor relies on EPIPE here to answer a missing string as empty.
        case LIBUSB_TRANSFER_STALL:
            return EPIPE;
        case LIBUSB_TRANSFER_NO_DEVICE:
            return ENODEV;
        case LIBUSB_TRANSFER_OVERFLOW:
            return EOVERFLOW;
        default:
            return EIO;  // LIBUSB_TRANSFER_ERROR and anything unknown
    }
}

}  // namespace zep3d::lib::usb
