// SPDX-License-Identifier: LGPL-2.1-or-later
// The Python module zep3d: boards, frames as numpy arrays, registers. Arguments are checked
// before any board call (arguments.h); the work itself is the host layer's (board_calls,
// frame_stream). The classes are bound by topic: errors.cpp, bind_frames.cpp, bind_boards.cpp;
// the module's own functions are here.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "python/arguments.h"
#include "python/bindings.h"
#include "python/board_session.h"
#include "python/errors.h"

// Fills the module at import: the exceptions, the picture constants, the bound classes, and the
// functions list_boards and open. Both functions turn their optional arguments into a directory,
// and open also into a selector and a time-out, before any session is made, so a bad argument
// raises without opening a board.
PYBIND11_MODULE(zep3d, m) {
    namespace py = pybind11;
    using namespace zep3d::python;
    using namespace pybind11::literals;

    m.doc() =
        "Camera interface boards from Python: list and open boards, grab and stream frames as "
        "numpy arrays (zero-copy), convert them to BGR with the viewer's colours, and read and "
        "write registers. Every wait releases the GIL and ends at Ctrl-C.";
    // From here on a BoardFailure leaving a bound function becomes a zep3d exception. If a class
    // cannot be made, this throws and the import fails.
    RegisterErrors(m);
    m.attr("PICTURE_UYVY") = ZEP3D_PICTURE_UYVY;
    m.attr("PICTURE_YUY2") = ZEP3D_PICTURE_YUY2;
    m.attr("PICTURE_UYVY16") = ZEP3D_PICTURE_UYVY16;
    m.attr("PICTURE_YUY216") = ZEP3D_PICTURE_YUY216;
    BindFrames(m);
    BindBoards(m);

    m.def(
        "list_boards",
        [](std::optional<std::string> deviceDir, std::optional<std::string> interfaceClass) {
            return ListBoards(DirectoryOf(deviceDir, interfaceClass));
        },
        "device_dir"_a = py::none(), "interface_class"_a = py::none(),
        "The boards of the device directory (default: $ZEP3D_DEVICE_DIR, else the user's "
        "runtime folder), of one interface class ('primary' or 'single-pair'; needed when the "
        "directory holds both).");

    // The numbers arrive as Python integers, so one too large for a C++ type, such as 2**40, still
    // reaches InRange, which is given the limit and the argument's name.
    m.def(
        "open",
        [](std::optional<py::int_> number, std::optional<py::int_> position,
           std::optional<std::string> deviceDir, std::optional<std::string> interfaceClass,
           std::optional<double> timeout) {
            // Tests whether a value was given, not whether it is nonzero: number=0 with position=0
            // is refused too.
            if (number && position) throw py::value_error("give number or position, not both");
            zep3d::client::BoardSelector selector;
            if (number) selector.boardNumber = InRange(*number, kLargestBoardNumber, "number");
            if (position) selector.position = InRange(*position, kLargestPosition, "position");
            // The session is shared because a FrameStream holds it as well and must keep it alive
            // after the script drops the board. An explicit timeout=None reaches TimeoutOf as an
            // empty value, unlike a time-out left out.
            return std::make_shared<BoardSession>(DirectoryOf(deviceDir, interfaceClass), selector,
                                                  TimeoutOf(timeout));
        },
        "number"_a = py::none(), "position"_a = py::none(), "device_dir"_a = py::none(),
        "interface_class"_a = py::none(), "timeout"_a = kDefaultTimeoutSeconds,
        "Opens a board by its number, else by its position (default 0), on a free library "
        "build of this process (four at most: a fifth raises InUseError).");
}
