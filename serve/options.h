// SPDX-License-Identifier: LGPL-2.1-or-later
// The command line of zep3d-serve: what it serves, where, and who may watch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zep3d::serve {

enum class Codec { kH264, kJpeg, kRaw };

const char* CodecName(Codec codec);

struct Options {
    uint16_t port = 8554;
    std::string bind = "127.0.0.1";
    std::string deviceDir;         // empty: the library's own choice
    std::vector<uint32_t> boards;  // empty: every board of the device directory
    Codec codec = Codec::kH264;
    // The picture type the boards are set to, as zep3dsrc names it: it gives the byte order of
    // their frames (uyvy, uyvy-16: U Y0 V Y1; yuy2, yuy2-16: Y0 U Y1 V).
    std::string pictureType = "uyvy";
    uint32_t bitrate = 4000;  // kbit/s, h264
    uint32_t timeout = 5;     // seconds without a frame before a board's media ends
    std::string user;
    std::string passwordFile;
    std::string tlsCert;
    std::string tlsKey;
    bool anonymous = false;
};

enum class ParseResult { kRun, kHelp, kVersion, kError };

// Reads argv[1..]; on kError `error` says what is wrong.
ParseResult ParseOptions(int argc, char** argv, Options& options, std::string& error);

// The usage text.
std::string Usage();

}  // namespace zep3d::serve
