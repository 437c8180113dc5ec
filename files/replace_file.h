// SPDX-License-Identifier: LGPL-2.1-or-later
// Crash-safe whole-file replacement: after a crash or a power loss the path shows the old file or
// the new one, never a mix. The content goes into a temporary file beside the target, reaches the
// disk and is renamed over the target, and the folder's entry is flushed too. A symbolic link is
// followed, so the file it names is replaced and the link stays. The file keeps the permission
// bits of the file it replaces; a new file gets 0666 less the umask. On any failure the target is
// untouched and the temporary file removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <system_error>

namespace zep3d::files {

// Appends bytes to the file being written; false when they could not be written.
using ByteWriter = std::function<bool(const std::uint8_t* bytes, std::size_t count)>;
// Writes the whole content through the writer; false when the content could not be made.
using ContentProducer = std::function<bool(const ByteWriter& write)>;

struct ReplaceOptions {
    bool makeFolders = false;  // create missing parent folders (0700) first
};

enum class ReplaceStatus {
    kReplaced,     // the new file is in place
    kNotProduced,  // the producer gave up: nothing changed
    kFailed,       // a system call failed (see error): nothing changed
};

struct ReplaceResult {
    ReplaceStatus status = ReplaceStatus::kFailed;
    std::error_code error;
    bool Ok() const { return status == ReplaceStatus::kReplaced; }
};

// Replaces the file at `utf8Path` with what `produce` writes.
ReplaceResult ReplaceFileThrough(const std::string& utf8Path, const ContentProducer& produce,
                          ReplaceOptions options = {});
// Replaces the file at `utf8Path` with `bytes`.
ReplaceResult ReplaceFileWith(const std::string& utf8Path, std::span<const std::uint8_t> bytes,
                              ReplaceOptions options = {});
ReplaceResult ReplaceFileWith(const std::string& utf8Path, std::string_view text,
                              ReplaceOptions options = {});

}  // namespace zep3d::files
