// SPDX-License-Identifier: LGPL-2.1-or-later
// Bounded whole-file reads and crash-safe whole-file replacement.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zep3d::settings {

enum class FileReadStatus {
    kOk,
    kMissing,   // no file at the path
    kTooLarge,  // larger than the bound: not read
    kFailed,    // exists but cannot be read (a directory, no permission, an I/O error)
};

struct FileReadResult {
    FileReadStatus status = FileReadStatus::kFailed;
    std::string bytes;
};

// Reads the whole file if it holds at most maxBytes bytes.
FileReadResult ReadFileBounded(const std::string& path, std::size_t maxBytes);

// Replaces the file at path with content so that the path shows either the old or the new file
// after a crash or power loss, never a mix: the content goes into a temporary file in the same
// folder, is flushed to disk and renamed over the target. A symbolic link is followed, so the
// file it names is replaced and the link stays. The file keeps its permission bits; a new file
// gets 0666 less the umask. Missing parent folders are created (0700). On failure the old file
// is untouched and the temporary file removed.
bool ReplaceFileAtomically(const std::string& path, std::string_view content);

}  // namespace zep3d::settings
