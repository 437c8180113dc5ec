// SPDX-License-Identifier: LGPL-2.1-or-later
// The pipeline of one mount.
#include "serve/launch_line.h"

namespace zep3d::serve {

std::string LaunchLine(uint32_t board, const Options& options) {
    // A leaky queue of one frame: a slow encoder or network drops frames instead of holding
    // up the board.
    std::string line = "( zep3dsrc name=source board=" + std::to_string(board) +
                       " timeout=" + std::to_string(options.timeout) +
                       " ! queue max-size-buffers=1 max-size-bytes=0 max-size-time=0 "
                       "leaky=downstream ! ";
    switch (options.codec) {
        case Codec::kH264:
            // No B-frames and no look-ahead; the key frame interval is set to the frame rate
            // once the caps tell it (see the server), so a key frame comes every second.
            line += "videoconvert ! video/x-raw,format=I420 ! x264enc name=encoder "
                    "tune=zerolatency speed-preset=ultrafast bframes=0 key-int-max=30 bitrate=" +
                    std::to_string(options.bitrate) +
                    " ! video/x-h264,profile=constrained-baseline ! rtph264pay name=pay0 pt=96 "
                    "config-interval=-1";
            break;
        case Codec::kJpeg: {
            const std::string side = std::to_string(kMaxJpegSide);
            line += "videoscale ! videoconvert ! video/x-raw,format=I420,width=[16," + side +
                    "],height=[16," + side +
                    "],pixel-aspect-ratio=1/1 ! jpegenc name=encoder quality=85 ! rtpjpegpay "
                    "name=pay0 pt=26";
            break;
        }
        case Codec::kRaw:
            // RFC 4175 4:2:2 is U Y0 V Y1: UYVY passes untouched, YUY2 is reordered.
            line += "videoconvert ! video/x-raw,format=UYVY ! rtpvrawpay name=pay0 pt=96";
            break;
    }
    return line + " )";
}

}  // namespace zep3d::serve
