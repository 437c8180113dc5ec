// SPDX-License-Identifier: LGPL-2.1-or-later
// The module's frames: Frame (a zero-copy buffer of packed 4:2:2, converted to BGR on request)
// and the frame stream iterator.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "picture/colour_conversion.h"
#include "python/bindings.h"
#include "python/frame.h"
#include "python/frame_stream.h"

namespace zep3d::python {
namespace {

namespace py = pybind11;
using namespace pybind11::literals;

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

}  // namespace

void BindFrames(py::module_& m) {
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

}

}  // namespace zep3d::python
