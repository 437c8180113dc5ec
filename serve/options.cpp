// SPDX-License-Identifier: LGPL-2.1-or-later
// The command line of zep3d-serve.
#include "serve/options.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "client/limits.h"

namespace zep3d::serve {
namespace {

// Turns the command line into an Options: ParseOptions handles the arguments that have no value
// and passes the others to TakeOptionWithValue, which separates name and value, finds the name in
// kWithValue and calls that row's function. That function stores the value, or returns the phrase
// that completes the error message. Options are stored as they are read, so those before an error
// stay set. A repeated option replaces its earlier value, except --board, which appends up to
// kMaxBoards entries.
constexpr std::size_t kMaxBoards = 64;

// The whole text must be a decimal number: from_chars accepts no leading blank or plus sign, and
// no minus for an unsigned type, and the end test refuses what follows the digits ("0x50" reads as
// 0 and stops at the x). A number too large for 64 bits shows in `ec`. `value` may already hold an
// out-of-range number when this returns false, so use it on success alone.
bool ParseNumber(std::string_view text, uint64_t low, uint64_t high, uint64_t& value) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// Each option with a value takes it into the options: null when the value is good, else what a
// good one would be.
const char* TakePort(std::string_view value, Options& options) {
    uint64_t number = 0;
    if (!ParseNumber(value, 0, 65535, number)) return "a port number 0 to 65535";
    // The range is tested before narrowing: 65536 is refused, where the cast alone would make it
    // 0. Port 0 itself is allowed; the system then picks a free port, which Server::Listen reads
    // back.
    options.port = static_cast<uint16_t>(number);
    return nullptr;
}

const char* TakeBind(std::string_view value, Options& options) {
    if (value.empty()) return "an address";
    options.bind = value;
    return nullptr;
}

const char* TakeDeviceDir(std::string_view value, Options& options) {
    options.deviceDir = value;
    return nullptr;
}

const char* TakeBoard(std::string_view value, Options& options) {
    uint64_t number = 0;
    if (!ParseNumber(value, 0, client::kLargestBoardNumber, number))
        return "a board number 0 to 65535";
    // Tested before the push, so the 64th board is taken and the 65th refused. A board given twice
    // is stored twice and counts twice.
    if (options.boards.size() >= kMaxBoards) return "too many --board options";
    options.boards.push_back(static_cast<uint32_t>(number));
    return nullptr;
}

const char* TakeCodec(std::string_view value, Options& options) {
    if (value == "h264") {
        options.codec = Codec::kH264;
    } else if (value == "jpeg") {
        options.codec = Codec::kJpeg;
    } else if (value == "raw") {
        options.codec = Codec::kRaw;
    } else {
        return "h264, jpeg or raw";
    }
    return nullptr;
}

const char* TakePictureType(std::string_view value, Options& options) {
    if (value != "uyvy" && value != "uyvy-16" && value != "yuy2" && value != "yuy2-16") {
        return "uyvy, uyvy-16, yuy2 or yuy2-16";
    }
    options.pictureType = value;
    return nullptr;
}

const char* TakeBitrate(std::string_view value, Options& options) {
    uint64_t number = 0;
    if (!ParseNumber(value, 64, 100000, number)) return "64 to 100000 kbit/s";
    options.bitrate = static_cast<uint32_t>(number);
    return nullptr;
}

const char* TakeTimeout(std::string_view value, Options& options) {
    uint64_t number = 0;
    if (!ParseNumber(value, 1, 3600, number)) return "1 to 3600 seconds";
    options.timeout = static_cast<uint32_t>(number);
    return nullptr;
}

const char* TakeUser(std::string_view value, Options& options) {
    // A colon separates the name from what follows it in basic and digest credentials, and a quote
    // or line break would end the quoted text or the header that carries the name.
    if (value.empty() || value.find_first_of(":\r\n\"") != std::string_view::npos) {
        return "a name without colon, quote or line break";
    }
    options.user = value;
    return nullptr;
}

// Just the path is kept: the file is not opened here, so a wrong path is no parse error.
const char* TakePasswordFile(std::string_view value, Options& options) {
    options.passwordFile = value;
    return nullptr;
}

const char* TakeTlsCert(std::string_view value, Options& options) {
    options.tlsCert = value;
    return nullptr;
}

const char* TakeTlsKey(std::string_view value, Options& options) {
    options.tlsKey = value;
    return nullptr;
}

// A row of the option table. `take` returns null or a string literal, so the caller may use the
// phrase without owning it.
struct OptionWithValue {
    const char* name;
    const char* (*take)(std::string_view value, Options& options);
};

// A new option with a value needs a row here and a line in Usage; options without one are tested
// in ParseOptions.
constexpr OptionWithValue kWithValue[] = {
    {"--port", TakePort},
    {"--bind", TakeBind},
    {"--device-dir", TakeDeviceDir},
    {"--board", TakeBoard},
    {"--codec", TakeCodec},
    {"--bitrate", TakeBitrate},
    {"--timeout", TakeTimeout},
    {"--picture-type", TakePictureType},
    {"--user", TakeUser},
    {"--password-file", TakePasswordFile},
    {"--tls-cert", TakeTlsCert},
    {"--tls-key", TakeTlsKey},
};

// Names must match in full, so "--pass" does not find --password-file. The pointer is into the
// static table and stays good.
const OptionWithValue* FindOption(std::string_view name) {
    for (const OptionWithValue& option : kWithValue) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

// "--NAME=VALUE" as its name and value; any other argument is a name alone.
std::pair<std::string_view, std::optional<std::string_view>> SplitArgument(std::string_view arg) {
    const auto eq = arg.find('=');
    // The first '=' splits, so a value may hold more of them: "--user=a=b" gives "--user" and
    // "a=b". "--port=" gives an empty value, which is not the same as none: the next argument is
    // then left alone.
    if (arg.rfind("--", 0) != 0 || eq == std::string_view::npos) return {arg, std::nullopt};
    return {arg.substr(0, eq), arg.substr(eq + 1)};
}

// Takes the option argv[i] and its value: after its '=', or the next argument, which i then
// moves to. False with the reason in `error`.
bool TakeOptionWithValue(int argc, char** argv, int& i, Options& options, std::string& error) {
    const std::string_view arg = argv[i];
    auto [name, value] = SplitArgument(arg);
    const OptionWithValue* option = FindOption(name);
    if (option == nullptr) {
        error = "unknown option " + std::string(arg);
        return false;
    }
    if (!value) {
        if (i + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return false;
        }
        // The next argument is the value even when it looks like an option: "--user --port" sets
        // the user to "--port". Moving `i` keeps the loop in ParseOptions from reading it a second
        // time.
        value = argv[++i];
    }
    const char* wanted = option->take(*value, options);
    if (wanted != nullptr) {
        error = std::string(name) + ": " + wanted + ", not \"" + std::string(*value) + "\"";
    }
    return wanted == nullptr;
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
    // Reached just by a value outside the enum. The switch has no default, so compilers can warn
    // when a codec is added without a name.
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
        // Returns at once, so arguments after it go unread, while an error before it wins:
        // "--bogus --help" reports --bogus.
        if (arg == "--help" || arg == "-h") return ParseResult::kHelp;
        if (arg == "--version") return ParseResult::kVersion;
        // The whole argument is compared, so "--anonymous=yes" falls through to the table and is
        // refused as unknown.
        if (arg == "--anonymous") {
            options.anonymous = true;
        } else if (!TakeOptionWithValue(argc, argv, i, options, error)) {
            return ParseResult::kError;
        }
    }
    return ParseResult::kRun;
}

}  // namespace zep3d::serve
