// SPDX-License-Identifier: LGPL-2.1-or-later
// The boards' addresses, and the clients printed with them at start-up.
#include "serve/addresses.h"

#include <glib.h>

namespace zep3d::serve {
namespace {

// `text` as an address's user or password part: letters, digits and - . _ ~ stay, every other
// byte is written %XX.
std::string PercentEncoded(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += {'%', kHex[c >> 4], kHex[c & 15]};
        }
    }
    return out;
}

// The machine's name when bound to every address; an IPv6 address in brackets.
std::string Host(const Options& options) {
    std::string host = options.bind;
    if (host == "0.0.0.0" || host == "::") host = g_get_host_name();
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return host;
}

// The address of a board without its number.
std::string MountPrefix(const Options& options, uint16_t port) {
    const char* scheme = options.tlsCert.empty() ? "rtsp" : "rtsps";
    return std::string(scheme) + "://" + Host(options) + ":" + std::to_string(port) + "/board";
}

// The first board's address, or boardN when none is here yet.
std::string ExampleAddress(const Options& options, uint16_t port,
                           const std::vector<uint32_t>& boards) {
    return boards.empty() ? MountPrefix(options, port) + "N"
                          : BoardAddress(options, port, boards[0]);
}

std::string WithLogin(std::string address, const std::string& user) {
    address.insert(address.find("://") + 3, PercentEncoded(user) + ":PASSWORD@");
    return address;
}

}  // namespace

std::string BoardAddress(const Options& options, uint16_t port, uint32_t board) {
    return MountPrefix(options, port) + std::to_string(board);
}

void SayClientHints(const Options& options, uint16_t port, const std::vector<uint32_t>& boards,
                    const Output& output) {
    const std::string plain = ExampleAddress(options, port, boards);
    const bool login = !options.user.empty();
    // ffplay and VLC take the login in the address, percent-encoded; rtspsrc apart, as typed.
    const std::string address = login ? WithLogin(plain, options.user) : plain;
    const std::string gstLogin = login ? " user-id='" + options.user + "' user-pw=PASSWORD" : "";
    output.say("low-latency clients (most delay is the client's buffer):");
    output.say("  ffplay -fflags nobuffer -flags low_delay -framedrop -rtsp_transport tcp " +
               address);
    output.say("  vlc --network-caching=100 " + address);
    output.say("  gst-launch-1.0 rtspsrc location=" + plain + gstLogin +
               " latency=50 ! decodebin ! videoconvert ! autovideosink sync=false");
    if (login) {
        output.say("PASSWORD: the first line of " + options.passwordFile +
                   "; in an address, write each character other than letters, digits and - . _ ~"
                   " as %XX, its UTF-8 bytes in hexadecimal (a space is %20, @ is %40)");
    }
}

}  // namespace zep3d::serve
