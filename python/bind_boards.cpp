// SPDX-License-Identifier: LGPL-2.1-or-later
// The module's boards: the listing's BoardDescription, BoardInfo and Board with its calls.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>

#include "client/device_classes.h"
#include "python/arguments.h"
#include "python/bindings.h"
#include "python/board_calls.h"
#include "python/board_session.h"
#include "python/frame_stream.h"

namespace zep3d::python {
namespace {

namespace py = pybind11;
using namespace pybind11::literals;
using zep3d::client::InterfaceClass;

// Binds the device listing, the version record and the open board to Python. A typical board call
// checks its Python arguments, hands plain C++ values to a free function that works on the
// session, and turns the result back into a Python object. Streams and single frames take the
// session as a shared pointer and leave the waiting to a frame stream. The time-out and the open
// or closed state belong to the session, which the bindings share; nothing is stored here.
py::object StatusObject(const ZEP3D_STATUS& s) {
    py::module_ types = py::module_::import("types");
    return types.attr("SimpleNamespace")(
        "status_ba"_a = s.StatusBA, "hw_version"_a = s.HwVersion, "fw_version"_a = s.FwVersion,
        "status_op"_a = s.StatusOP, "board_number"_a = s.BoardNo, "width"_a = s.OrgSizeW,
        "height"_a = s.OrgSizeH, "cut_x"_a = s.CutX, "cut_y"_a = s.CutY, "cut_width"_a = s.CutSizeW,
        "cut_height"_a = s.CutSizeH);
}

// Keeps "no limit" apart from a number: None stays empty and means until closed, while 0 is a real
// count of no frames. The parameter is signed so that -1 reaches this check and raises ValueError,
// rather than failing pybind11's own conversion to an unsigned type.
std::optional<uint64_t> FrameCount(std::optional<int64_t> count) {
    if (count && *count < 0) throw py::value_error("count must be 0 or more");
    if (!count) return std::nullopt;
    return static_cast<uint64_t>(*count);
}

}  // namespace

// Registers the three classes without a constructor, so scripts get such objects from the module's
// functions and cannot build them by calling the class. stream() and grab() return types that
// BindFrames registers; those calls therefore need BindFrames to have run on the module too.
void BindBoards(py::module_& m) {
    py::class_<ListedBoardInfo>(m, "BoardDescription", "One board of the device directory.")
        .def_readonly("number", &ListedBoardInfo::number, "The board number.")
        .def_readonly("position", &ListedBoardInfo::position,
                      "Its position in the device directory (0-based).")
        .def_property_readonly(
            "interface_class",
            [](const ListedBoardInfo& b) { return zep3d::client::ClassName(b.interfaceClass); },
            "'primary' or 'single-pair'.")
        .def_readonly("in_use", &ListedBoardInfo::inUse,
                      "Whether a program (this one included) has it open.")
        .def(
            "__repr__",
            [](const ListedBoardInfo& b) {
                return "BoardDescription(number=" + std::to_string(b.number) +
                       ", position=" + std::to_string(b.position) + ", interface_class='" +
                       zep3d::client::ClassName(b.interfaceClass) +
                       "', in_use=" + (b.inUse ? "True" : "False") + ")";
            },
            "BoardDescription(number=..., position=..., interface_class=..., in_use=...).");

    py::class_<BoardInfo>(m, "BoardInfo", "The board's versions, sizes and status record.")
        .def_readonly("library_version", &BoardInfo::libraryVersion,
                      "The device library's version text, e.g. '3.1.1.0'.")
        .def_readonly("hardware_version", &BoardInfo::hardwareVersion,
                      "The board's hardware version from its status record, e.g. '1.10'.")
        .def_readonly("firmware_version", &BoardInfo::firmwareVersion,
                      "The board's firmware version from its status record, e.g. '2.03'.")
        .def_property_readonly(
            "board_version",
            [](const BoardInfo& i) -> py::object {
                // An empty string is how the C++ record marks a missing value. It becomes None so
                // that a script can test for it plainly; `pll` below follows the same rule.
                if (i.boardVersion.empty()) return py::none();
                return py::str(i.boardVersion);
            },
            "None when the board controller's information registers are unreadable.")
        .def_property_readonly(
            "pll",
            [](const BoardInfo& i) -> py::object {
                if (i.pll.empty()) return py::none();
                return py::str(i.pll);
            },
            "The board's PLL value as the viewer's information panel shows it; None when the "
            "board controller's information registers are unreadable.")
        .def_property_readonly(
            "status", [](const BoardInfo& i) { return StatusObject(i.status); },
            "The status record read with the versions (named fields, as Board.status).")
        .def_property_readonly(
            "width", [](const BoardInfo& i) { return i.status.OrgSizeW; },
            "Width of the incoming picture in pixels (0: no picture).")
        .def_property_readonly(
            "height", [](const BoardInfo& i) { return i.status.OrgSizeH; },
            "Height of the incoming picture in lines (0: no picture).");

    // The shared_ptr holder is required by the bindings below that take the session as a
    // std::shared_ptr: `__enter__`, `stream`, `_background_stream` and `grab`. With pybind11's
    // default holder they could not get shared ownership of the object Python already holds.
    py::class_<BoardSession, std::shared_ptr<BoardSession>>(
        m, "Board",
        "An open board on a library build of its own (four per process). Close it with close() "
        "or a `with` block. Every call is bounded by `timeout` and ends at Ctrl-C.")
        .def_property_readonly(
            "number", [](const BoardSession& b) { return b.GetBoard().BoardNumber(); },
            "The board number its status record reports.")
        .def_property_readonly(
            "position", [](const BoardSession& b) { return b.GetBoard().Position(); },
            "Its position in the device directory (0-based).")
        .def_property_readonly(
            "name", [](const BoardSession& b) { return b.GetBoard().Name(); },
            "The board as messages name it: 'board 2 (position 1)'.")
        .def_property_readonly(
            "interface_class",
            [](const BoardSession& b) { return zep3d::client::ClassName(b.GetInterfaceClass()); },
            "'primary' or 'single-pair'.")
        .def_property_readonly("closed", &BoardSession::closed,
                               "Whether close() was called (or the `with` block left).")
        .def_property(
            "timeout",
            [](const BoardSession& b) -> py::object {
                if (!b.Timeout()) return py::none();
                // Dividing by 1000.0 keeps the fraction: 1500 ms reads back as 1.5. Because
                // setting rounds up to whole milliseconds, a time-out set to 0.0015 reads back as
                // 0.002.
                return py::float_(b.Timeout()->count() / 1000.0);
            },
            [](BoardSession& b, std::optional<double> seconds) {
                // The check throws before SetTimeout() is reached, so a refused value leaves the
                // earlier time-out in force.
                b.SetTimeout(TimeoutOf(seconds));
            },
            "Seconds any one call or wait may take (None: no bound).")
        .def("close", &BoardSession::Close, "Closes the board; its frames stay valid.")
        .def(
            "__enter__", [](std::shared_ptr<BoardSession> b) { return b; },
            "The board itself, for `with zep3d.open() as board:`.")
        .def(
            "__exit__",
            [](BoardSession& b, py::args) {
                // Runs on a normal exit and on an exception alike. The three exception arguments
                // Python passes are taken as py::args and ignored.
                b.Close();
                // False tells Python not to swallow an exception raised inside the block;
                // returning true would hide it from the script.
                return false;
            },
            "Closes the board; exceptions go on.")
        .def_property_readonly(
            "status", [](BoardSession& b) { return StatusObject(ReadStatus(b)); },
            "The status record (named fields).")
        .def_property_readonly("info", &ReadInfo,
                               "Library, hardware, firmware and board versions, PLL, sizes.")
        .def(
            "stream",
            [](std::shared_ptr<BoardSession> b, std::optional<int64_t> count, py::object timeout,
               bool latest) {
                // The count and the time-out are both worked out before the constructor runs, so a
                // bad one raises without starting a stream. The default "board" is resolved here,
                // once, to the session's time-out as it stands at this call. Without `latest` the
                // mode is on request, which sets this apart from the queued stream below.
                return std::make_shared<FrameStream>(
                    b, FrameCount(count), CallTimeout(*b, timeout),
                    latest ? StreamMode::kNewest : StreamMode::kOnRequest);
            },
            "count"_a = py::none(), "timeout"_a = "board", "latest"_a = false,
            "Starts the monitor stream over the whole picture: an iterator of `count` frames "
            "(None: until closed). Each wait ends after `timeout` seconds (default: the "
            "board's). latest=True: a thread keeps reading while the program is busy, and each "
            "frame asked for is the newest one (those skipped count in `dropped`).")
        .def(
            "_background_stream",
            [](std::shared_ptr<BoardSession> b, std::optional<int64_t> count, bool latest,
               py::object timeout) {
                // Takes the same checks as stream() but falls back to the queued mode when
                // `latest` is false. The arguments have no defaults, so the Python caller has to
                // pass `count`, `latest` and `timeout` explicitly, "board" included if the
                // session's own time-out is wanted.
                return std::make_shared<FrameStream>(
                    b, FrameCount(count), CallTimeout(*b, timeout),
                    latest ? StreamMode::kNewest : StreamMode::kQueued);
            },
            "count"_a, "latest"_a, "timeout"_a,
            "The stream behind Board.frames: a reader thread queues frames ahead.")
        .def(
            "grab",
            [](std::shared_ptr<BoardSession> b, py::object timeout) {
                // A stream of one frame that lives on the stack: if Next() throws, for instance on
                // a time-out, unwinding destroys the stream before the error reaches Python.
                FrameStream stream(b, 1, CallTimeout(*b, timeout));
                auto frame = stream.Next();
                // Closing before the return means that an error in stopping the stream can still
                // be thrown to the script. The frame has already left the stream and is moved out,
                // so its pixel bytes are not copied.
                stream.Close();
                return std::move(*frame);
            },
            "timeout"_a = "board", "One frame: starts the stream, reads a frame, stops.")
        .def(
            "i2c_read",
            [](BoardSession& b, py::int_ slave, py::int_ reg, bool reg16) {
                // The range check has to come before the narrowing: cast directly, 0x150 would
                // turn into 0x50 and address a different slave.
                const auto s = static_cast<uint8_t>(InRange(slave, kLargestSlave, "slave"));
                // A single read is a block read of length one, so both share one path to the bus;
                // the index relies on ReadRegisters() returning the one value asked for.
                return ReadRegisters(b, s, RegisterOf(reg, reg16), reg16, 1)[0];
            },
            "slave"_a, "reg"_a, "reg16"_a = false,
            "One register of an I2C slave (7-bit address); reg16: a 16-bit register address.")
        .def(
            "i2c_write",
            [](BoardSession& b, py::int_ slave, py::int_ reg, py::int_ value, bool reg16) {
                const auto s = static_cast<uint8_t>(InRange(slave, kLargestSlave, "slave"));
                const uint16_t r = RegisterOf(reg, reg16);
                // The byte needs a named variable because the span below points at it and must
                // stay valid until WriteRegisters() returns.
                const auto v = static_cast<uint8_t>(InRange(value, 0xFF, "value"));
                WriteRegisters(b, s, r, reg16, std::span(&v, 1));
            },
            "slave"_a, "reg"_a, "value"_a, "reg16"_a = false,
            "Writes one byte `value` to a register of an I2C slave (7-bit address); reg16: a "
            "16-bit register address.")
        .def(
            "i2c_read_block",
            [](BoardSession& b, py::int_ slave, py::int_ reg, py::int_ count, bool reg16) {
                const auto s = static_cast<uint8_t>(InRange(slave, kLargestSlave, "slave"));
                const uint16_t r = RegisterOf(reg, reg16);
                const uint32_t n = InRange(count, kLargestBlock, "count");
                // InRange() accepts 0 as its lower bound, so an empty read has to be refused
                // separately.
                if (n == 0) throw py::value_error("count must be 1 or more");
                const auto values = ReadRegisters(b, s, r, reg16, n);
                // The explicit length keeps zero bytes in the data from ending it early, and
                // py::bytes copies, so the vector may go out of scope.
                return py::bytes(reinterpret_cast<const char*>(values.data()), values.size());
            },
            "slave"_a, "reg"_a, "count"_a, "reg16"_a = false,
            "`count` registers from `reg` on, as bytes.")
        .def(
            "i2c_write_block",
            [](BoardSession& b, py::int_ slave, py::int_ reg, py::object data, bool reg16) {
                const auto s = static_cast<uint8_t>(InRange(slave, kLargestSlave, "slave"));
                const uint16_t r = RegisterOf(reg, reg16);
                // The whole block is copied and measured before the write starts; data that is too
                // long therefore raises with no register changed, instead of being cut off or sent
                // in part.
                const auto values = BytesOf(data, kLargestBlock, "data");
                if (values.empty()) throw py::value_error("data must hold at least one byte");
                WriteRegisters(b, s, r, reg16, values);
            },
            "slave"_a, "reg"_a, "data"_a, "reg16"_a = false,
            "Writes the bytes of `data` from `reg` on in one transfer.")
        .def(
            "send_settings",
            [](BoardSession& b, py::object path) {
                // os.fspath() lets pathlib paths through as well as plain strings, and raises
                // TypeError for an int or None. Calling str() alone would turn those into file
                // names such as "None".
                const std::string text = py::str(py::module_::import("os").attr("fspath")(path));
                const SettingsSent sent = SendSettings(b, text);
                return py::make_tuple(sent.writes, sent.skipped);
            },
            "path"_a,
            "Sends a setting file as the viewer does; returns (writes, lines skipped for "
            "holding no usable number).")
        .def(
            "record",
            [](BoardSession& b, int64_t frames, double seconds) {
                // The bounds are tested while the number is still signed and 64 bits wide. Cast to
                // uint32_t first, -1 would become 4294967295.
                if (frames < 0 || frames > kLargestRecordedFrames)
                    throw py::value_error("frames must lie within 0..16 (0: as many as fit)");
                // Unlike a time-out, 0 seconds is accepted here. The finiteness test catches NaN,
                // which would slip past both comparisons.
                if (!std::isfinite(seconds) || seconds < 0 || seconds > kLargestTimeoutSeconds)
                    throw py::value_error("seconds must lie within 0..86400");
                py::list files;
                // The range-for keeps the temporary returned by Record() alive for the whole loop,
                // and each file is copied into a bytes object of its own.
                for (const auto& file : Record(b, static_cast<uint32_t>(frames), seconds))
                    files.append(
                        py::bytes(reinterpret_cast<const char*>(file.data()), file.size()));
                return files;
            },
            "frames"_a = 0, "seconds"_a = 1.0,
            "Records on the board for `seconds` (or until `frames` frames), then returns the "
            "recorded frames as JPEG files (bytes).")
        .def(
            "update_firmware",
            [](BoardSession& b, py::object data) {
                // The three update calls differ only in the image kind they pass. BytesOf() gives
                // UpdateImage() a copy, so a bytearray that the script changes during the load
                // does not alter what is sent. Images above kLargestImage raise before the update
                // begins.
                UpdateImage(b, ImageKind::kFirmware, BytesOf(data, kLargestImage, "data"));
            },
            "data"_a,
            "Loads a firmware image (the file's bytes) into the board. The board's verdict is "
            "not read back: success means every byte was written.")
        .def(
            "update_fpga",
            [](BoardSession& b, py::object data) {
                UpdateImage(b, ImageKind::kFpga, BytesOf(data, kLargestImage, "data"));
            },
            "data"_a, "Loads an FPGA configuration image (the file's bytes) into the board.")
        .def(
            "update_pll",
            [](BoardSession& b, py::object data) {
                UpdateImage(b, ImageKind::kPll, BytesOf(data, kLargestImage, "data"));
            },
            "data"_a, "Loads a PLL configuration image (the file's bytes) into the board.")
        .def(
            "gpio",
            [](BoardSession& b, py::int_ port, std::optional<py::int_> value) -> py::object {
                const uint32_t p = InRange(port, 0xFFFFFFFFu, "port");
                // The test is for presence, not for a nonzero value: gpio(3) reads port 3, while
                // gpio(3, 0) writes 0 to it. A read returns an int and a write returns None.
                if (!value) return py::int_(GpioRead(b, p));
                // A value outside 32 bits throws while the arguments are worked out, before
                // GpioWrite() is entered.
                GpioWrite(b, p, InRange(*value, 0xFFFFFFFFu, "value"));
                return py::none();
            },
            "port"_a, "value"_a = py::none(), "Reads a GPIO port's value, or writes `value` to it.")
        .def("bus_reset", &BusReset, "Resets the board's bus port (ends stuck transfers).")
        .def("device_reset", &DeviceReset,
             "Resets the board; the library waits until it is back (about 12 s at most).")
        .def_property(
            "picture_type",
            [](BoardSession& b) {
                int32_t type = 0;
                // The picture type is read inside Work(), the session's way of running code
                // against the library. The closure stores into a local by reference, so the line
                // below depends on Work() having run it to the end; an error thrown there skips
                // the return.
                b.Work([&](const zep3d::client::Library&) { type = b.PictureType(); });
                return type;
            },
            [](BoardSession& b, int32_t type) {
                // Checked first, so an unknown type raises before the board is read or written.
                CheckPictureType(type);
                // The command setting carries the picture type and the sync polarity together. The
                // polarity is therefore read from the board and written back unchanged: setting
                // type 3 on a board with negative sync writes 3 and true. Passing a fixed polarity
                // here would reset it.
                WriteCommandSetting(b, type, ReadVsyncNegative(b));
            },
            "The picture type frames are read with (0 UYVY, 3 YUY2, 8 UYVY-16, 10 YUY2-16). "
            "Setting it writes the board's input mode as the viewer's command setting does.")
        .def_property(
            "vsync_negative", &ReadVsyncNegative,
            [](BoardSession& b, bool negative) {
                // The mirror image of the picture_type setter: the current type is fetched first
                // so that the joint write changes the polarity alone. With type 8 in use, setting
                // false writes 8 and false.
                int32_t type = 0;
                b.Work([&](const zep3d::client::Library&) { type = b.PictureType(); });
                WriteCommandSetting(b, type, negative);
            },
            "The board's vertical sync polarity; setting it writes the command setting.")
        .def(
            "__repr__",
            [](const BoardSession& b) {
                // The closed case is answered before GetBoard() is called, so printing a closed
                // board does not depend on what GetBoard() does then.
                if (b.closed()) return std::string("<zep3d.Board closed>");
                return "<zep3d.Board " + b.GetBoard().Name() + ">";
            },
            "<zep3d.Board board 2 (position 1)>, or <zep3d.Board closed>.");
}

}  // namespace zep3d::python
