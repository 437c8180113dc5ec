// SPDX-License-Identifier: LGPL-2.1-or-later
// What a failed bounded read says (the reads themselves are per platform).
#include "files/bounded_read.h"

namespace zep3d::files {

// Turns the outcome of a bounded read into a short phrase; only kFailed shows the system's
// message.
std::string DescribeReadFailure(const ReadResult& result, std::size_t maxBytes) {
    switch (result.status) {
        case ReadStatus::kOk:
            return "read";
        case ReadStatus::kMissing:
            return "no such file";
        case ReadStatus::kTooLarge:
            // A file that grew past the bound during the read has size 0 here, which is never
            // above maxBytes, so the text says "the file is" rather than a false count.
            return (result.size > maxBytes ? std::to_string(result.size) + " bytes is"
                                           : std::string("the file is")) +
                   " more than the " + std::to_string(maxBytes) + " allowed";
        case ReadStatus::kNotAFile:
            return "not a regular file";
        case ReadStatus::kFailed:
            break;
    }
    return result.error ? result.error.message() : "read error";
}

}  // namespace zep3d::files
