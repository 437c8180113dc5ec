// SPDX-License-Identifier: LGPL-2.1-or-later
// The access rules of the command line.
#include "serve/access_rules.h"

#include <arpa/inet.h>

namespace zep3d::serve {

// Judges the command line's access options: CheckAccess returns the text of the first broken rule,
// and uses IsLoopback to tell whether the bind address needs a login.
bool IsLoopback(const std::string& address) {
    if (address == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
        if (IN6_IS_ADDR_V4MAPPED(&v6)) return v6.s6_addr[12] == 127;
    }
    return false;
}

std::string CheckAccess(const Options& options) {
    // Unequal emptiness means just one of the two was given.
    if (options.tlsCert.empty() != options.tlsKey.empty()) {
        return "--tls-cert and --tls-key go together";
    }
    if (options.user.empty() != options.passwordFile.empty()) {
        return "--user and --password-file go together";
    }
    if (options.user.empty() && !options.anonymous && !IsLoopback(options.bind)) {
        return "refusing to serve " + options.bind +
               " without --user: anyone on the network could watch the boards (give --user "
               "and --password-file, or --anonymous to allow it)";
    }
    return {};
}

}  // namespace zep3d::serve
