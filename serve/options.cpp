// SPDX-License-Identifier: LGPL-2.1-or-later
// The command line of zep3d-serve.
#include "serve/options.h"

#include <charconv>
#include <string_view>

namespace zep3d::serve {
namespace {

constexpr std::size_t kMaxBoards = 64;

bool ParseNumber(std::string_view text, uint64_t low, uint64_t high, uint64_t& value) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

}  // namespace

const char* CodecName(Codec codec) {
    switch (codec) {
        case Codec::kH264:
            return "h264";
        case Codec::kJpeg:
            return "jpeg";
        case Codec::kRaw:
            return "raw";
    }
    return "?";
}

std::string Usage() {
    return "Usage: zep3d-serve [OPTION]...\n"
           "Serves the boards of the device directory over RTSP at rtsp://HOST:PORT/board<N>.\n"
           "\n"
           "  --port PORT            TCP port (default 8554)\n"
           "  --bind ADDRESS         address to listen on (default 127.0.0.1)\n"
           "  --device-dir DIR       device directory (default: as the library finds it)\n"
           "  --board N              serve board N only; repeatable (default: every board)\n"
           "  --codec h264|jpeg|raw  h264 (default), JPEG (sides up to 2040) or RFC 4175 4:2:2\n"
           "  --picture-type TYPE    uyvy (default), uyvy-16, yuy2 or yuy2-16: the byte order\n"
           "                         the boards are set to\n"
           "  --bitrate KBITS        h264 bit rate in kbit/s (default 4000)\n"
           "  --timeout SECONDS      a board silent this long ends its streams (default 5)\n"
           "  --user NAME            clients must log in as NAME (digest; basic over TLS)\n"
           "  --password-file FILE   the password, first line of a file only its owner may read\n"
           "  --tls-cert FILE        PEM certificate: serve rtsps:// (with --tls-key)\n"
           "  --tls-key FILE         PEM private key of the certificate\n"
           "  --anonymous            allow a non-loopback --bind without --user\n"
           "  --help, --version\n";
}

ParseResult ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return ParseResult::kHelp;
        if (arg == "--version") return ParseResult::kVersion;
        if (arg == "--anonymous") {
            options.anonymous = true;
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        static const char* const kWithValue[] = {
            "--port", "--bind",          "--device-dir", "--board",    "--codec",  "--bitrate",
            "--timeout", "--picture-type", "--user", "--password-file", "--tls-cert", "--tls-key"};
        bool known = false;
        for (const char* candidate : kWithValue) known = known || name == candidate;
        if (!known) {
            error = "unknown option " + std::string(arg);
            return ParseResult::kError;
        }
        if (!value) {
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return ParseResult::kError;
            }
            value = argv[++i];
        }
        uint64_t number = 0;
        const auto bad = [&](const char* what) {
            error = std::string(name) + ": " + what + ", not \"" + std::string(*value) + "\"";
            return ParseResult::kError;
        };
        if (name == "--port") {
            if (!ParseNumber(*value, 0, 65535, number)) return bad("a port number 0 to 65535");
            options.port = static_cast<uint16_t>(number);
        } else if (name == "--bind") {
            if (value->empty()) return bad("an address");
            options.bind = *value;
        } else if (name == "--device-dir") {
            options.deviceDir = *value;
        } else if (name == "--board") {
            if (!ParseNumber(*value, 0, 0xFFFF, number)) return bad("a board number 0 to 65535");
            if (options.boards.size() >= kMaxBoards) return bad("too many --board options");
            options.boards.push_back(static_cast<uint32_t>(number));
        } else if (name == "--codec") {
            if (*value == "h264") {
                options.codec = Codec::kH264;
            } else if (*value == "jpeg") {
                options.codec = Codec::kJpeg;
            } else if (*value == "raw") {
                options.codec = Codec::kRaw;
            } else {
                return bad("h264, jpeg or raw");
            }
        } else if (name == "--picture-type") {
            if (*value != "uyvy" && *value != "uyvy-16" && *value != "yuy2" &&
                *value != "yuy2-16") {
                return bad("uyvy, uyvy-16, yuy2 or yuy2-16");
            }
            options.pictureType = *value;
        } else if (name == "--bitrate") {
            if (!ParseNumber(*value, 64, 100000, number)) return bad("64 to 100000 kbit/s");
            options.bitrate = static_cast<uint32_t>(number);
        } else if (name == "--timeout") {
            if (!ParseNumber(*value, 1, 3600, number)) return bad("1 to 3600 seconds");
            options.timeout = static_cast<uint32_t>(number);
        } else if (name == "--user") {
            if (value->empty() || value->find_first_of(":\r\n\"") != std::string_view::npos) {
                return bad("a name without colon, quote or line break");
            }
            options.user = *value;
        } else if (name == "--password-file") {
            options.passwordFile = *value;
        } else if (name == "--tls-cert") {
            options.tlsCert = *value;
        } else if (name == "--tls-key") {
            options.tlsKey = *value;
        }
    }
    return ParseResult::kRun;
}

}  // namespace zep3d::serve
