// The Python module zep3d: boards, frames as numpy arrays, registers. Arguments are checked here,
// before any board call; the work itself is the host layer's (board_calls, frame_stream).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>

#include "client/board.h"
#include "client/device_classes.h"
#include "picture/colour_conversion.h"
#include "python/board_calls.h"
#include "python/board_session.h"
#include "python/errors.h"
#include "python/frame.h"
#include "python/frame_stream.h"

namespace zep3d::python {
namespace {

namespace py = pybind11;
using namespace pybind11::literals;

constexpr uint32_t kLargestSlave = 0x7F;
constexpr uint32_t kLargestRegister = 0xFFFF;
constexpr uint32_t kLargest8BitRegister = 0xFF;
constexpr std::size_t kLargestBlock = 4096;
constexpr uint32_t kLargestBoardNumber = 0xFFFF;
constexpr uint32_t kLargestPosition = 7;
constexpr double kLargestTimeoutSeconds = 86400;
constexpr double kDefaultTimeoutSeconds = 10;
constexpr uint32_t kLargestRecordedFrames = 16;
constexpr std::size_t kLargestImage = 256ull * 1024 * 1024;

// Python ints of any size arrive here; a number outside 0..largest is a ValueError.
uint32_t InRange(const py::int_& number, uint64_t largest, const char* what) {
    const py::object value = number;
    if (value < py::int_(0) || value > py::int_(largest))
        throw py::value_error(std::string(what) + " must lie within 0.." + std::to_string(largest) +
                              ", not " + py::str(value).cast<std::string>());
    return value.cast<uint32_t>();
}

std::optional<Milliseconds> TimeoutOf(const std::optional<double>& seconds) {
    if (!seconds) return std::nullopt;
    if (!std::isfinite(*seconds) || *seconds <= 0 || *seconds > kLargestTimeoutSeconds)
        throw py::value_error(
            "timeout must be a number of seconds above 0 and at most 86400 "
            "(None: no bound)");
    return Milliseconds(static_cast<int64_t>(std::ceil(*seconds * 1000)));
}

// The board's time-out unless the call gives its own ("board" keeps it).
std::optional<Milliseconds> CallTimeout(const BoardSession& session, const py::object& timeout) {
    if (py::isinstance<py::str>(timeout) && timeout.cast<std::string>() == "board")
        return session.Timeout();
    if (timeout.is_none()) return std::nullopt;
    return TimeoutOf(timeout.cast<double>());
}

std::optional<client::InterfaceClass> ClassOf(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    const auto cls = client::ParseClassName(*name);
    if (!cls) throw py::value_error("interface_class must be 'primary' or 'single-pair'");
    return cls;
}

DirectoryRequest DirectoryOf(const std::optional<std::string>& deviceDir,
                             const std::optional<std::string>& interfaceClass) {
    if (deviceDir && deviceDir->empty()) throw py::value_error("device_dir must name a folder");
    return {deviceDir, ClassOf(interfaceClass)};
}

void CheckPictureType(int32_t type) {
    if (type != ZEP3D_PICTURE_UYVY && type != ZEP3D_PICTURE_YUY2 && type != ZEP3D_PICTURE_UYVY16 &&
        type != ZEP3D_PICTURE_YUY216)
        throw py::value_error(
            "picture_type must be 0 (UYVY), 3 (YUY2), 8 (UYVY-16) or 10 (YUY2-16)");
}

uint16_t RegisterOf(const py::int_& reg, bool reg16) {
    const uint32_t value = InRange(reg, kLargestRegister, "reg");
    if (!reg16 && value > kLargest8BitRegister)
        throw py::value_error("reg above 0xFF needs reg16=True");
    return static_cast<uint16_t>(value);
}

// Any bytes-like object (bytes, bytearray, memoryview, a numpy array) as its bytes.
std::vector<uint8_t> BytesOf(const py::object& data, std::size_t largest, const char* what) {
    if (py::isinstance<py::str>(data))
        throw py::type_error(std::string(what) + " must be bytes, not str");
    const std::string text = py::bytes(py::module_::import("builtins").attr("bytes")(data));
    if (text.size() > largest)
        throw py::value_error(std::string(what) + " holds more than " + std::to_string(largest) +
                              " bytes");
    return {text.begin(), text.end()};
}

py::array_t<uint8_t> ToBgr(const Frame& frame, bool binarise, bool level,
                           const std::optional<py::array_t<uint8_t>>& out, int binariseThreshold,
                           int levelStep, int levelThreshold) {
    const auto height = static_cast<py::ssize_t>(frame.Height());
    const auto width = static_cast<py::ssize_t>(frame.Width());
    py::array_t<uint8_t> picture;
    if (out) {
        picture = *out;
        const bool fits = picture.ndim() == 3 && picture.shape(0) == height &&
                          picture.shape(1) == width && picture.shape(2) == 3 &&
                          (picture.flags() & py::array::c_style) && picture.writeable();
        if (!fits)
            throw py::value_error("out must be a writable C-contiguous uint8 array of shape (" +
                                  std::to_string(height) + ", " + std::to_string(width) + ", 3)");
    } else {
        picture = py::array_t<uint8_t>({height, width, py::ssize_t{3}});
    }
    zep3d::picture::DisplayEffects effects;
    effects.binariseOn = binarise;
    effects.binariseThreshold = binariseThreshold;
    effects.levelOn = level;
    effects.levelStep = levelStep;
    effects.levelThreshold = levelThreshold;
    const std::span<const uint8_t> bytes = frame.Bytes();
    uint8_t* pixels = picture.mutable_data();
    const std::size_t size = static_cast<std::size_t>(picture.nbytes());
    {
        py::gil_scoped_release release;
        zep3d::picture::ConvertFrameToBgr(
            effects, zep3d::picture::BgrPicture::Tight(pixels, size, int(width), int(height)),
            zep3d::picture::PackedFrame::Tight(bytes.data(), bytes.size(), int(width), int(height)),
            frame.pictureType, zep3d::picture::BestKernel(), zep3d::picture::RowOrder::kTopDown);
    }
    return picture;
}

py::object StatusObject(const ZEP3D_STATUS& s) {
    py::module_ types = py::module_::import("types");
    return types.attr("SimpleNamespace")(
        "status_ba"_a = s.StatusBA, "hw_version"_a = s.HwVersion, "fw_version"_a = s.FwVersion,
        "status_op"_a = s.StatusOP, "board_number"_a = s.BoardNo, "width"_a = s.OrgSizeW,
        "height"_a = s.OrgSizeH, "cut_x"_a = s.CutX, "cut_y"_a = s.CutY, "cut_width"_a = s.CutSizeW,
        "cut_height"_a = s.CutSizeH);
}

}  // namespace
}  // namespace zep3d::python

PYBIND11_MODULE(zep3d, m) {
    namespace py = pybind11;
    using namespace zep3d::python;
    using namespace pybind11::literals;
    using zep3d::client::InterfaceClass;

    m.doc() =
        "Camera interface boards from Python: list and open boards, grab and stream frames as "
        "numpy arrays (zero-copy), convert them to BGR with the viewer's colours, and read and "
        "write registers. Every wait releases the GIL and ends at Ctrl-C.";
    RegisterErrors(m);
    m.attr("PICTURE_UYVY") = ZEP3D_PICTURE_UYVY;
    m.attr("PICTURE_YUY2") = ZEP3D_PICTURE_YUY2;
    m.attr("PICTURE_UYVY16") = ZEP3D_PICTURE_UYVY16;
    m.attr("PICTURE_YUY216") = ZEP3D_PICTURE_YUY216;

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
        .def("__repr__", [](const ListedBoardInfo& b) {
            return "BoardDescription(number=" + std::to_string(b.number) +
                   ", position=" + std::to_string(b.position) + ", interface_class='" +
                   zep3d::client::ClassName(b.interfaceClass) +
                   "', in_use=" + (b.inUse ? "True" : "False") + ")";
        });

    m.def(
        "list_boards",
        [](std::optional<std::string> deviceDir, std::optional<std::string> interfaceClass) {
            return ListBoards(DirectoryOf(deviceDir, interfaceClass));
        },
        "device_dir"_a = py::none(), "interface_class"_a = py::none(),
        "The boards of the device directory (default: $ZEP3D_DEVICE_DIR, else the user's "
        "runtime folder), of one interface class ('primary' or 'single-pair'; needed when the "
        "directory holds both).");

    py::class_<Frame>(m, "Frame", py::buffer_protocol(),
                      "One monitored frame: packed 4:2:2, two bytes a pixel. numpy.asarray(frame) "
                      "is a zero-copy uint8 view of shape (height, width, 2), the layout OpenCV's "
                      "COLOR_YUV2BGR_UYVY (picture types 0, 8) or COLOR_YUV2BGR_YUY2 (3, 10) "
                      "take. The bytes live as long as the frame or any view of it.")
        .def_buffer([](Frame& f) {
            return py::buffer_info(
                f.buffer->data(), 1, py::format_descriptor<uint8_t>::format(), 3,
                {py::ssize_t(f.Height()), py::ssize_t(f.Width()), py::ssize_t{2}},
                {py::ssize_t(f.Width()) * 2, py::ssize_t{2}, py::ssize_t{1}});
        })
        .def_property_readonly("width", &Frame::Width)
        .def_property_readonly("height", &Frame::Height)
        .def_readonly("picture_type", &Frame::pictureType,
                      "The byte order: 0 UYVY, 3 YUY2, 8 UYVY-16, 10 YUY2-16.")
        .def_readonly("index", &Frame::index, "Its place in the stream, from 0.")
        .def_property_readonly(
            "frame_rate", [](const Frame& f) { return f.header.FrameRate100 / 100.0; },
            "The board's frame rate when it sent the frame (frames per second).")
        .def_property_readonly(
            "dropped", [](const Frame& f) { return f.header.Dropped; },
            "Frames the board dropped before this one.")
        .def_property_readonly(
            "header_words",
            [](const Frame& f) {
                const auto& h = f.header;
                return py::make_tuple(h.Word0, h.Word1, h.Word2, h.Word3, h.Word4, h.Word5);
            },
            "The header's first six words as the board sent them.")
        .def("__len__", [](const Frame& f) { return f.Length(); })
        .def(
            "copy",
            [](const Frame& f) {
                Frame copy = f;
                copy.buffer = std::make_shared<FrameBuffer>(f.Length());
                std::copy_n(f.buffer->data(), f.Length(), copy.buffer->data());
                return copy;
            },
            "A frame with bytes of its own.")
        .def("tobytes",
             [](const Frame& f) {
                 return py::bytes(reinterpret_cast<const char*>(f.buffer->data()), f.Length());
             })
        .def("to_bgr", &ToBgr, "binarise"_a = false, "level"_a = false, "out"_a = py::none(),
             "binarise_threshold"_a = 180, "level_step"_a = 20, "level_threshold"_a = 230,
             "The frame as a (height, width, 3) uint8 BGR picture, rows top first, with the "
             "viewer's colours and its binarise and level views; written into `out` when given "
             "(C-contiguous, that shape).")
        .def("__repr__", [](const Frame& f) {
            return "<zep3d.Frame " + std::to_string(f.index) + ": " + std::to_string(f.Width()) +
                   " x " + std::to_string(f.Height()) + ", type " + std::to_string(f.pictureType) +
                   ">";
        });

    py::class_<FrameStream, std::shared_ptr<FrameStream>>(
        m, "Stream",
        "The board's monitor stream as an iterator of frames; stops monitoring when it ends, "
        "when closed or when left with `with`.")
        .def("__iter__", [](std::shared_ptr<FrameStream> s) { return s; })
        .def("__next__",
             [](FrameStream& s) {
                 auto frame = s.Next();
                 if (!frame) throw py::stop_iteration();
                 return std::move(*frame);
             })
        .def("close", &FrameStream::Close, "Stops the stream.")
        .def_property_readonly("running", &FrameStream::Running)
        .def("__enter__", [](std::shared_ptr<FrameStream> s) { return s; })
        .def("__exit__", [](FrameStream& s, py::args) {
            s.Close();
            return false;
        });

    py::class_<BoardInfo>(m, "BoardInfo", "The board's versions, sizes and status record.")
        .def_readonly("library_version", &BoardInfo::libraryVersion)
        .def_readonly("hardware_version", &BoardInfo::hardwareVersion)
        .def_readonly("firmware_version", &BoardInfo::firmwareVersion)
        .def_property_readonly(
            "board_version",
            [](const BoardInfo& i) -> py::object {
                if (i.boardVersion.empty()) return py::none();
                return py::str(i.boardVersion);
            },
            "None when the board controller's information registers are unreadable.")
        .def_property_readonly("pll",
                               [](const BoardInfo& i) -> py::object {
                                   if (i.pll.empty()) return py::none();
                                   return py::str(i.pll);
                               })
        .def_property_readonly("status", [](const BoardInfo& i) { return StatusObject(i.status); })
        .def_property_readonly("width", [](const BoardInfo& i) { return i.status.OrgSizeW; })
        .def_property_readonly("height", [](const BoardInfo& i) { return i.status.OrgSizeH; });

    py::class_<BoardSession, std::shared_ptr<BoardSession>>(
        m, "Board",
        "An open board on a library build of its own (four per process). Close it with close() "
        "or a `with` block. Every call is bounded by `timeout` and ends at Ctrl-C.")
        .def_property_readonly("number",
                               [](const BoardSession& b) { return b.GetBoard().BoardNumber(); })
        .def_property_readonly("position",
                               [](const BoardSession& b) { return b.GetBoard().Position(); })
        .def_property_readonly("name", [](const BoardSession& b) { return b.GetBoard().Name(); })
        .def_property_readonly(
            "interface_class",
            [](const BoardSession& b) { return zep3d::client::ClassName(b.GetInterfaceClass()); })
        .def_property_readonly("closed", &BoardSession::closed)
        .def_property(
            "timeout",
            [](const BoardSession& b) -> py::object {
                if (!b.Timeout()) return py::none();
                return py::float_(b.Timeout()->count() / 1000.0);
            },
            [](BoardSession& b, std::optional<double> seconds) {
                b.SetTimeout(TimeoutOf(seconds));
            },
            "Seconds any one call or wait may take (None: no bound).")
        .def("close", &BoardSession::Close, "Closes the board; its frames stay valid.")
        .def("__enter__", [](std::shared_ptr<BoardSession> b) { return b; })
        .def("__exit__",
             [](BoardSession& b, py::args) {
                 b.Close();
                 return false;
             })
        .def_property_readonly(
            "status", [](BoardSession& b) { return StatusObject(ReadStatus(b)); },
            "The status record (named fields).")
        .def_property_readonly("info", &ReadInfo,
                               "Library, hardware, firmware and board versions, PLL, sizes.")
        .def(
            "stream",
            [](std::shared_ptr<BoardSession> b, std::optional<int64_t> count, py::object timeout) {
                if (count && *count < 0) throw py::value_error("count must be 0 or more");
                std::optional<uint64_t> frames;
                if (count) frames = static_cast<uint64_t>(*count);
                return std::make_shared<FrameStream>(b, frames, CallTimeout(*b, timeout));
            },
            "count"_a = py::none(), "timeout"_a = "board",
            "Starts the monitor stream over the whole picture: an iterator of `count` frames "
            "(None: until closed). Each wait ends after `timeout` seconds (default: the "
            "board's).")
        .def(
            "grab",
            [](std::shared_ptr<BoardSession> b, py::object timeout) {
                FrameStream stream(b, 1, CallTimeout(*b, timeout));
                auto frame = stream.Next();
                stream.Close();
                return std::move(*frame);
            },
            "timeout"_a = "board", "One frame: starts the stream, reads a frame, stops.")
        .def(
            "i2c_read",
            [](BoardSession& b, py::int_ slave, py::int_ reg, bool reg16) {
                const auto s = static_cast<uint8_t>(InRange(slave, kLargestSlave, "slave"));
                return ReadRegisters(b, s, RegisterOf(reg, reg16), reg16, 1)[0];
            },
            "slave"_a, "reg"_a, "reg16"_a = false,
            "One register of an I2C slave (7-bit address); reg16: a 16-bit register address.")
        .def(
            "i2c_write",
            [](BoardSession& b, py::int_ slave, py::int_ reg, py::int_ value, bool reg16) {
                const auto s = static_cast<uint8_t>(InRange(slave, kLargestSlave, "slave"));
                const uint16_t r = RegisterOf(reg, reg16);
                const auto v = static_cast<uint8_t>(InRange(value, 0xFF, "value"));
                WriteRegisters(b, s, r, reg16, std::span(&v, 1));
            },
            "slave"_a, "reg"_a, "value"_a, "reg16"_a = false)
        .def(
            "i2c_read_block",
            [](BoardSession& b, py::int_ slave, py::int_ reg, py::int_ count, bool reg16) {
                const auto s = static_cast<uint8_t>(InRange(slave, kLargestSlave, "slave"));
                const uint16_t r = RegisterOf(reg, reg16);
                const uint32_t n = InRange(count, kLargestBlock, "count");
                if (n == 0) throw py::value_error("count must be 1 or more");
                const auto values = ReadRegisters(b, s, r, reg16, n);
                return py::bytes(reinterpret_cast<const char*>(values.data()), values.size());
            },
            "slave"_a, "reg"_a, "count"_a, "reg16"_a = false,
            "`count` registers from `reg` on, as bytes.")
        .def(
            "i2c_write_block",
            [](BoardSession& b, py::int_ slave, py::int_ reg, py::object data, bool reg16) {
                const auto s = static_cast<uint8_t>(InRange(slave, kLargestSlave, "slave"));
                const uint16_t r = RegisterOf(reg, reg16);
                const auto values = BytesOf(data, kLargestBlock, "data");
                if (values.empty()) throw py::value_error("data must hold at least one byte");
                WriteRegisters(b, s, r, reg16, values);
            },
            "slave"_a, "reg"_a, "data"_a, "reg16"_a = false,
            "Writes the bytes of `data` from `reg` on in one transfer.")
        .def(
            "send_settings",
            [](BoardSession& b, py::object path) {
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
                if (frames < 0 || frames > kLargestRecordedFrames)
                    throw py::value_error("frames must lie within 0..16 (0: as many as fit)");
                if (!std::isfinite(seconds) || seconds < 0 || seconds > kLargestTimeoutSeconds)
                    throw py::value_error("seconds must lie within 0..86400");
                py::list files;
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
                UpdateImage(b, ImageKind::kFirmware, BytesOf(data, kLargestImage, "data"));
            },
            "data"_a)
        .def(
            "update_fpga",
            [](BoardSession& b, py::object data) {
                UpdateImage(b, ImageKind::kFpga, BytesOf(data, kLargestImage, "data"));
            },
            "data"_a)
        .def(
            "update_pll",
            [](BoardSession& b, py::object data) {
                UpdateImage(b, ImageKind::kPll, BytesOf(data, kLargestImage, "data"));
            },
            "data"_a)
        .def(
            "gpio",
            [](BoardSession& b, py::int_ port, std::optional<py::int_> value) -> py::object {
                const uint32_t p = InRange(port, 0xFFFFFFFFu, "port");
                if (!value) return py::int_(GpioRead(b, p));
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
                b.Work(
                    [&](const zep3d::client::Library& library) { type = b.PictureType(library); });
                return type;
            },
            [](BoardSession& b, int32_t type) {
                CheckPictureType(type);
                WriteCommandSetting(b, type, ReadVsyncNegative(b));
            },
            "The picture type frames are read with (0 UYVY, 3 YUY2, 8 UYVY-16, 10 YUY2-16). "
            "Setting it writes the board's input mode as the viewer's command setting does.")
        .def_property(
            "vsync_negative", &ReadVsyncNegative,
            [](BoardSession& b, bool negative) {
                int32_t type = 0;
                b.Work(
                    [&](const zep3d::client::Library& library) { type = b.PictureType(library); });
                WriteCommandSetting(b, type, negative);
            },
            "The board's vertical sync polarity; setting it writes the command setting.")
        .def("__repr__", [](const BoardSession& b) {
            if (b.closed()) return std::string("<zep3d.Board closed>");
            return "<zep3d.Board " + b.GetBoard().Name() + ">";
        });

    m.def(
        "open",
        [](std::optional<py::int_> number, std::optional<py::int_> position,
           std::optional<std::string> deviceDir, std::optional<std::string> interfaceClass,
           std::optional<double> timeout) {
            if (number && position) throw py::value_error("give number or position, not both");
            zep3d::client::BoardSelector selector;
            if (number) selector.boardNumber = InRange(*number, kLargestBoardNumber, "number");
            if (position) selector.position = InRange(*position, kLargestPosition, "position");
            return std::make_shared<BoardSession>(DirectoryOf(deviceDir, interfaceClass), selector,
                                                  TimeoutOf(timeout));
        },
        "number"_a = py::none(), "position"_a = py::none(), "device_dir"_a = py::none(),
        "interface_class"_a = py::none(), "timeout"_a = kDefaultTimeoutSeconds,
        "Opens a board by its number, else by its position (default 0), on a free library "
        "build of this process (four at most: a fifth raises InUseError).");
}
