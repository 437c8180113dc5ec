// SPDX-License-Identifier: LGPL-2.1-or-later
// The password file.
#include "serve/password_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/bounded_read.h"

namespace zep3d::serve {
namespace {

constexpr std::size_t kMaxPasswordFileBytes = 512;

// Why the file read may not hold the password: it must be a regular file of at most
// kMaxPasswordFileBytes that only its owner may read or write. Empty when it may.
std::string Unfit(const files::ReadResult& file, const std::string& path) {
    switch (file.status) {
        case files::ReadStatus::kOk:
            break;
        case files::ReadStatus::kNotAFile:
            return "the password file " + path + " is not a regular file";
        case files::ReadStatus::kTooLarge:
            return "the password file " + path + " is longer than " +
                   std::to_string(kMaxPasswordFileBytes) + " bytes";
        case files::ReadStatus::kMissing:
        case files::ReadStatus::kFailed:
            return "cannot open the password file " + path + ": " + file.error.message();
    }
    if ((file.permissions & 077) == 0) return {};
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", file.permissions & 0777);
    return "the password file " + path + " may be read by others (mode " + mode +
           "): make it readable by its owner only (chmod 600)";
}

// The first line of `text`; the rest is wiped, and all of it when nothing is kept.
std::string FirstLine(std::string text) {
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
    explicit_bzero(text.data() + end, text.size() - end);
    text.resize(end);
    return text;
}

}  // namespace

std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& error) {
    files::ReadResult file = files::ReadBounded(path, kMaxPasswordFileBytes);
    if (std::string unfit = Unfit(file, path); !unfit.empty()) {
        explicit_bzero(file.bytes.data(), file.bytes.size());
        error = std::move(unfit);
        return std::nullopt;
    }
    std::string password = FirstLine(std::move(file.bytes));
    if (password.empty()) {
        error = "the password file " + path + " holds no password on its first line";
        return std::nullopt;
    }
    return password;
}

}  // namespace zep3d::serve
