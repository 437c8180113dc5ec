// SPDX-License-Identifier: LGPL-2.1-or-later
// The module's frames: Frame (a zero-copy buffer of packed 4:2:2, converted to BGR on request)
// and the frame stream iterator.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <string_view>

#include "client/frame_source.h"
#include "picture/colour_conversion.h"
#include "python/arguments.h"
#include "python/bindings.h"
#include "python/frame.h"
#include "python/frame_stream.h"

namespace zep3d::python {
namespace {

namespace py = pybind11;
using namespace pybind11::literals;

// Binds frames and their stream to Python and converts frames to BGR. A stream moves a Frame out
// to Python, which can view its packed bytes in place through the buffer protocol or ask for
// converted or copied ones. The bytes sit in a buffer held by shared pointer, which plain C++
// copies of a Frame share, so code that needs separate bytes must allocate a new buffer. Pickling
// writes seven values that unpickling reads back by position, so both sides have to change
// together.
py::array_t<uint8_t> ToBgr(const Frame& frame, bool binarise, bool level,
                           const std::optional<py::array_t<uint8_t>>& out, int binariseThreshold,
                           int levelStep, int levelThreshold) {
    const auto height = static_cast<py::ssize_t>(frame.Height());
    const auto width = static_cast<py::ssize_t>(frame.Width());
    py::array_t<uint8_t> picture;
    if (out) {
        // Takes another reference to the array, not a copy, so the pixels land in the array that
        // `out` holds and that same array is returned.
        picture = *out;
        // The dimension count comes first because shape(i) throws for an axis that is not there.
        // Contiguity matters because the converter gets a bare pointer and assumes rows without
        // gaps; a slice that skips columns would have its neighbours overwritten. A 1920 x 1080
        // frame needs shape (1080, 1920, 3).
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
    // Pointers and size are fetched while the GIL is still held, since mutable_data() and nbytes()
    // work on a Python object and the former throws on a read-only array.
    uint8_t* pixels = picture.mutable_data();
    const std::size_t size = static_cast<std::size_t>(picture.nbytes());
    {
        // Lets other Python threads run during the conversion. The block must work on raw memory
        // alone: no Python object may be created, touched or released in it. `picture` and the
        // caller's frame keep both memory areas alive, and the GIL is taken back at the closing
        // brace, also when the conversion throws.
        py::gil_scoped_release release;
        zep3d::picture::ConvertFrameToBgr(
            effects, zep3d::picture::BgrPicture::Tight(pixels, size, int(width), int(height)),
            zep3d::picture::PackedFrame::Tight(bytes.data(), bytes.size(), int(width), int(height)),
            frame.pictureType, zep3d::picture::BestKernel(), zep3d::picture::RowOrder::kTopDown);
    }
    return picture;
}

// A pickled frame: its bytes (a copy), its header as the board sent it, and the host's figures.
py::tuple FrameState(const Frame& f) {
    // Copies Length() bytes, the size the frame's dimensions give. The header goes in as the raw
    // bytes of the struct, so changing its layout changes what a pickle holds.
    return py::make_tuple(py::bytes(reinterpret_cast<const char*>(f.buffer->data()), f.Length()),
                          py::bytes(reinterpret_cast<const char*>(&f.header), sizeof f.header),
                          f.pictureType, f.index, f.sequence, f.timestampNs, f.dropped);
}

// The same, checked as outside input: sizes the stream would refuse are refused here too.
Frame FrameOfState(const py::tuple& state) {
    if (state.size() != 7) throw py::value_error("not a pickled zep3d.Frame");
    // These two locals own the Python bytes objects that the string views below point into, so
    // they must outlive the views.
    const auto bytes = state[0].cast<py::bytes>();
    const auto header = state[1].cast<py::bytes>();
    std::string_view headerBytes(header);
    std::string_view frameBytes(bytes);
    Frame frame;
    // The copy below moves a fixed number of bytes, so a shorter header would be read past its
    // end; hence the exact size test before it.
    if (headerBytes.size() != sizeof frame.header)
        throw py::value_error("a pickled zep3d.Frame's header must hold " +
                              std::to_string(sizeof frame.header) + " bytes");
    std::memcpy(&frame.header, headerBytes.data(), sizeof frame.header);
    const uint32_t largest = client::FrameSourcePolicy{}.largestSide;
    // Width and height now come from the pickled header, so they are bounded before Length() is
    // used. Zero is refused as well, since such a frame has no pixels to show.
    if (frame.Width() == 0 || frame.Height() == 0 || frame.Width() > largest ||
        frame.Height() > largest)
        throw py::value_error("a pickled zep3d.Frame of impossible size " +
                              std::to_string(frame.Width()) + " x " +
                              std::to_string(frame.Height()));
    // The bytes must match the header exactly: 1920 x 1080 needs 4147200 of them. This also ties
    // the later allocation to data that is really present.
    if (frameBytes.size() != frame.Length())
        throw py::value_error("a pickled zep3d.Frame of " + std::to_string(frame.Width()) + " x " +
                              std::to_string(frame.Height()) + " needs " +
                              std::to_string(frame.Length()) + " bytes, not " +
                              std::to_string(frameBytes.size()));
    frame.pictureType = state[2].cast<int32_t>();
    // The type selects the byte order in to_bgr(), so an unknown one is stopped here instead of at
    // a later conversion.
    CheckPictureType(frame.pictureType);
    frame.index = state[3].cast<uint64_t>();
    frame.sequence = state[4].cast<uint64_t>();
    frame.timestampNs = state[5].cast<int64_t>();
    frame.dropped = state[6].cast<uint64_t>();
    // Allocated after the checks and casts above have passed. The restored frame owns this buffer
    // alone, and the copy below ends its dependence on the pickled bytes.
    frame.buffer = std::make_shared<FrameBuffer>(frame.Length());
    std::memcpy(frame.buffer->data(), frameBytes.data(), frame.Length());
    return frame;
}

}  // namespace

// Frame is registered before Stream so that the signatures pybind11 generates for the stream's
// methods can show its Python name. Neither class gets a constructor.
void BindFrames(py::module_& m) {
    py::class_<Frame>(m, "Frame", py::buffer_protocol(),
                      "One monitored frame: packed 4:2:2, two bytes a pixel. numpy.asarray(frame) "
                      "is a zero-copy uint8 view of shape (height, width, 2), the layout OpenCV's "
                      "COLOR_YUV2BGR_UYVY (picture types 0, 8) or COLOR_YUV2BGR_YUY2 (3, 10) "
                      "take. The bytes live as long as the frame or any view of it.")
        .def_buffer([](Frame& f) {
            // Describes the bytes in place, with strides for rows without padding: 1920 x 1080
            // gives shape (1080, 1920, 2) and strides (3840, 2, 1). pybind11 makes the view hold a
            // reference to the frame, which keeps the buffer alive. The view is writable, so
            // changing it from numpy changes the frame itself and what to_bgr() later makes of it.
            return py::buffer_info(
                f.buffer->data(), 1, py::format_descriptor<uint8_t>::format(), 3,
                {py::ssize_t(f.Height()), py::ssize_t(f.Width()), py::ssize_t{2}},
                {py::ssize_t(f.Width()) * 2, py::ssize_t{2}, py::ssize_t{1}});
        })
        .def_property_readonly("width", &Frame::Width,
                               "The frame's width in pixels, as its header gave it.")
        .def_property_readonly("height", &Frame::Height,
                               "The frame's height in lines, as its header gave it.")
        .def_readonly("picture_type", &Frame::pictureType,
                      "The byte order: 0 UYVY, 3 YUY2, 8 UYVY-16, 10 YUY2-16.")
        .def_readonly("index", &Frame::index,
                      "Its place among the frames its stream handed out, from 0 (not the board's "
                      "frame number: see header_words).")
        .def_readonly("sequence", &Frame::sequence,
                      "Its place among the frames the host read in its stream, from 0: a gap "
                      "shows frames skipped by stream(latest=True) or lost to a bad read.")
        .def_readonly("timestamp_ns", &Frame::timestampNs,
                      "The host's monotonic clock (time.monotonic_ns()) when its read completed.")
        .def_property_readonly(
            "frame_rate", [](const Frame& f) { return f.header.FrameRate100 / 100.0; },
            "The board's frame rate when it sent the frame (frames per second).")
        .def_property_readonly(
            "dropped", [](const Frame& f) { return f.dropped; },
            "Frames lost since the frame before it: those the board dropped, and those "
            "stream(latest=True) skipped while the program was busy.")
        .def_property_readonly(
            "header_words",
            [](const Frame& f) {
                const auto& h = f.header;
                return py::make_tuple(h.Word0, h.Word1, h.Word2, h.Word3, h.Word4, h.Word5);
            },
            "The header's first six words as the board sent them: word 0 is the board's frame "
            "number, word 1 the board's clock in milliseconds when it took the frame.")
        .def(
            "__len__", [](const Frame& f) { return f.Length(); },
            "The frame's length in bytes: width x height x 2.")
        .def(py::pickle(&FrameState, &FrameOfState),
             "Restores a pickled frame, checked as outside input: a header of impossible size, "
             "bytes of the wrong length or an unknown picture type raise ValueError.")
        .def(
            "copy",
            [](const Frame& f) {
                // This copies the header and figures but still shares the pixel buffer. The next
                // line swaps in a new one before the bytes are copied; without it, writing to one
                // frame would show in the other.
                Frame copy = f;
                copy.buffer = std::make_shared<FrameBuffer>(f.Length());
                std::copy_n(f.buffer->data(), f.Length(), copy.buffer->data());
                return copy;
            },
            "A frame with bytes of its own.")
        .def(
            "tobytes",
            [](const Frame& f) {
                return py::bytes(reinterpret_cast<const char*>(f.buffer->data()), f.Length());
            },
            "The frame's bytes (a copy), packed 4:2:2 as the board sent them.")
        .def("to_bgr", &ToBgr, "binarise"_a = false, "level"_a = false, "out"_a = py::none(),
             "binarise_threshold"_a = 180, "level_step"_a = 20, "level_threshold"_a = 230,
             "The frame as a (height, width, 3) uint8 BGR picture, rows top first, with the "
             "viewer's colours and its binarise and level views; written into `out` when given "
             "(C-contiguous, that shape).")
        .def(
            "__repr__",
            [](const Frame& f) {
                return "<zep3d.Frame " + std::to_string(f.index) + ": " +
                       std::to_string(f.Width()) + " x " + std::to_string(f.Height()) + ", type " +
                       std::to_string(f.pictureType) + ">";
            },
            "<zep3d.Frame index: width x height, type picture_type>.");
    // py::pickle gives its docstring to __setstate__ only: __getstate__ is made again with its
    // own (a function of its own, not an overload of the first).
    py::object frameClass = m.attr("Frame");
    // is_method makes the function bind to the instance like a normal method. Setting the
    // attribute replaces the one py::pickle defined, and both use FrameState, so the pickled form
    // stays the same.
    frameClass.attr("__getstate__") = py::cpp_function(
        &FrameState, py::name("__getstate__"), py::is_method(frameClass),
        "The frame's state for pickle: a copy of its bytes, its header as the board sent it, "
        "its picture type, index, sequence, timestamp and dropped count.");

    // The shared_ptr holder lets `__iter__` and `__enter__` return the stream they were called on:
    // pybind11 finds the existing Python object for the pointer, so iter(s) is s.
    py::class_<FrameStream, std::shared_ptr<FrameStream>>(
        m, "Stream",
        "The board's monitor stream as an iterator of frames; stops monitoring when it ends, "
        "when closed or when left with `with`.")
        .def(
            "__iter__", [](std::shared_ptr<FrameStream> s) { return s; },
            "The stream itself: it is its own iterator.")
        .def(
            "__next__",
            [](FrameStream& s) {
                // Next() reports the normal end as an empty optional, and errors as exceptions
                // that pass through to the script unchanged.
                auto frame = s.Next();
                // The end has to become StopIteration for a `for` loop to finish quietly.
                // `_next_or_none` below leaves the optional as it is, and pybind11 turns an empty
                // one into None.
                if (!frame) throw py::stop_iteration();
                return std::move(*frame);
            },
            "The next frame, waiting for it (GIL released) at most the stream's time-out. "
            "StopIteration once `count` frames were handed out or the stream was closed; a "
            "FrameError leaves the stream running, any other error stops it.")
        .def(
            "_next_or_none", [](FrameStream& s) -> std::optional<Frame> { return s.Next(); },
            "The next frame, or None where __next__ raises StopIteration (for Board.frames).")
        .def("close", &FrameStream::Close,
             "Stops the stream on the board; frames already handed out stay valid. Closing "
             "again does nothing.")
        .def_property_readonly("running", &FrameStream::Running,
                               "Whether the stream still runs on the board.")
        .def(
            "__enter__", [](std::shared_ptr<FrameStream> s) { return s; },
            "The stream itself, for `with board.stream() as frames:`.")
        .def(
            "__exit__",
            [](FrameStream& s, py::args) {
                // Reached when the block ends normally, by break or by an exception, so monitoring
                // does not go on until the object is collected. A stream already closed is fine
                // here.
                s.Close();
                return false;
            },
            "Closes the stream; exceptions go on.");
}

}  // namespace zep3d::python
