// SPDX-License-Identifier: LGPL-2.1-or-later
// The pipeline of one mount.
#include "serve/launch_line.h"

#include <algorithm>

namespace zep3d::serve {
namespace {

// One of the element's names for the picture types, never the text it was given.
const char* PictureType(const std::string& name) {
    for (const char* known : {"uyvy", "uyvy-16", "yuy2", "yuy2-16"}) {
        if (name == known) return known;
    }
    return "uyvy";
}

// No B-frames and no look-ahead; the key frame interval is set to the frame rate once the caps
// tell it (see codec_probes.cpp), so a key frame comes every second. The parameter sets go
// in-band once per key frame, at the head of its access unit, from the parser: the payloader
// would put them before every IDR slice, and x264 cuts a frame into one slice per thread, so a
// reader that starts a new picture at a parameter set (FFmpeg, browsers) would see each key
// frame as several pictures.
std::string H264Part(uint32_t bitrate) {
    return "videoconvert ! video/x-raw,format=I420 ! x264enc name=encoder "
           "tune=zerolatency speed-preset=ultrafast bframes=0 key-int-max=30 bitrate=" +
           std::to_string(bitrate) +
           " ! video/x-h264,profile=constrained-baseline ! h264parse config-interval=-1"
           " ! rtph264pay name=pay0 pt=96 config-interval=0";
}

// The size the frames are scaled to is set on "fit" once the first caps tell the board's (see
// codec_probes.cpp).
std::string JpegPart() {
    return "videoscale ! videoconvert ! capsfilter name=fit caps=video/x-raw,format=I420 "
           "! jpegenc name=encoder quality=85 ! rtpjpegpay name=pay0 pt=26";
}

// RFC 4175 4:2:2 is U Y0 V Y1: UYVY passes untouched, YUY2 is reordered.
std::string RawPart() {
    return "videoconvert ! video/x-raw,format=UYVY ! rtpvrawpay name=pay0 pt=96";
}

// What follows the source: the codec's conversion, encoder and payloader.
std::string CodecPart(const Options& options) {
    switch (options.codec) {
        case Codec::kH264:
            return H264Part(options.bitrate);
        case Codec::kJpeg:
            return JpegPart();
        case Codec::kRaw:
            return RawPart();
    }
    return {};
}

}  // namespace

Size JpegSize(uint32_t width, uint32_t height) {
    if (width <= kMaxJpegSide && height <= kMaxJpegSide) return {width, height};
    const uint64_t longest = std::max(width, height);
    const auto scaled = [&](uint32_t side) {
        const auto fitted = static_cast<uint32_t>(uint64_t{side} * kMaxJpegSide / longest);
        return std::max<uint32_t>(8, fitted & ~7u);
    };
    return {scaled(width), scaled(height)};
}

std::string LaunchLine(uint32_t board, const Options& options) {
    // The source converts and encodes in its own thread, with no queue between: a frame is
    // converted while its bytes are still in the cache (a queue's thread cost about a tenth
    // more processor time at 2048x1536). A slow encoder makes the board drop frames, which the
    // frame headers count.
    return "( zep3dsrc name=source board=" + std::to_string(board) +
           " timeout=" + std::to_string(options.timeout) +
           " picture-type=" + PictureType(options.pictureType) + " ! " + CodecPart(options) + " )";
}

}  // namespace zep3d::serve
