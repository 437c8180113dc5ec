// SPDX-License-Identifier: LGPL-2.1-or-later
// The boards' addresses, and the clients printed at start-up with them.
#include <string>
#include <vector>

#include "serve/server.h"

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

}  // namespace

std::string Server::Address(uint32_t board) const {
    std::string host = options_.bind;
    if (host == "0.0.0.0" || host == "::") host = g_get_host_name();
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    const char* scheme = options_.tlsCert.empty() ? "rtsp" : "rtsps";
    return std::string(scheme) + "://" + host + ":" + std::to_string(port_) + "/board" +
           std::to_string(board);
}

void Server::PrintClientHints() {
    const std::vector<uint32_t> boards = Mounts();
    const std::string plain =
        boards.empty() ? Address(0).substr(0, Address(0).size() - 1) + "N" : Address(boards[0]);
    std::string address = plain;
    std::string gstLogin;
    if (!options_.user.empty()) {
        // Where the login goes; the password itself is never printed. rtspsrc takes the login
        // apart, as typed.
        address.insert(address.find("://") + 3, PercentEncoded(options_.user) + ":PASSWORD@");
        gstLogin = " user-id='" + options_.user + "' user-pw=PASSWORD";
    }
    output_.say("low-latency clients (most delay is the client's buffer):");
    output_.say("  ffplay -fflags nobuffer -flags low_delay -framedrop -rtsp_transport tcp " +
                address);
    output_.say("  vlc --network-caching=100 " + address);
    output_.say("  gst-launch-1.0 rtspsrc location=" + plain + gstLogin +
                " latency=50 ! decodebin ! videoconvert ! autovideosink sync=false");
    if (!options_.user.empty()) {
        output_.say("PASSWORD: the first line of " + options_.passwordFile +
                    "; in an address, write each character other than letters, digits and - . _ ~"
                    " as %XX, its UTF-8 bytes in hexadecimal (a space is %20, @ is %40)");
    }
}

}  // namespace zep3d::serve
