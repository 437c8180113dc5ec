// SPDX-License-Identifier: LGPL-2.1-or-later
// The viewer's string table.
#include "viewer_resources.h"

namespace zep3d::viewer::res {
namespace {

// Keeps the viewer's texts in one table keyed by number, built into a shared lookup object on
// first use. The numbers must agree by hand with the kIds constants, which this table does not
// use; for instance 132 has to stay the zoom entry for kIdsZoom. Numbers may have gaps, as between
// 124 and 127. "Board " ends in a space so that a board number can follow it directly.
constexpr ui::StringEntry kStrings[] = {
    {101, "&About ZEPsam4_Zuvo..."},
    {102, "Initialization of a ZEP device is not completed."},
    {103, "The ZEP device is not connected with Host PC."},
    {104, "Status cannot be set to a ZEP device."},
    {105, "A ZEP device cannot be opened."},
    {106, "A ZEP device cannot be closed."},
    {107, "The error occurred during operation of monitoring."},
    {108, "An error is in the inputted value."},
    {109, "Information read open error."},
    {110, "The start of monitoring went wrong."},
    {111, "The error occurred during operation of recording."},
    {112, "A frame cannot be drawn."},
    {113, "Recording complete."},
    {114, "Could not save Bitmap."},
    {115, "CameraPowerOff"},
    {116, "CameraPowerOn"},
    {117, "The error occurred during reading processing of I2C."},
    {118, "The error occurred during writing processing of I2C."},
    {119, "Save as ..."},
    {120, "Memory Allocation Error."},
    {121, "Index File Create Error."},
    {122, "Frame File Create Error."},
    {123, "Frame File Write Error."},
    {124, "Could not save frm file."},
    {127, "Informatin read status error"},
    {130, "Frame figures..."},
    {131, "Histogram..."},
    {132, "Zoom..."},
    {133, "Record raw 4:2:2..."},
    {134, "Record H.264..."},
    {135, "Stop recording"},
    {136, "Board "},
    {137, "The recording could not be started."},
    {138, "The recording stopped with an error; the file may be incomplete."},
};

}  // namespace

const ui::StringTable& ViewerStrings() {
    // Constructed once, on the first call; other threads calling meanwhile wait for it. Later
    // calls return the same object.
    static const ui::StringTable table(kStrings);
    return table;
}

}  // namespace zep3d::viewer::res
