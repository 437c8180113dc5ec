// SPDX-License-Identifier: LGPL-2.1-or-later
// A replacement's steps; the system calls are the platform's (replacement_file.h).
#include "files/replace_file.h"

#include <new>

#include "files/replacement_file.h"

namespace zep3d::files {
namespace {

// Runs a replacement from opening to commit, with the content supplied by a callback. Both
// ReplaceFileWith overloads end in ReplaceFileThrough, which opens the new file, hands the
// producer a writer bound to it and commits only if the producer returns true. Any other way out
// destroys the file object, which discards the temporary file.
ReplaceResult Failed(std::error_code error) { return {ReplaceStatus::kFailed, error}; }

}  // namespace

ReplaceResult ReplaceFileThrough(const std::string& utf8Path, const ContentProducer& produce,
                                 ReplaceOptions options) {
    if (utf8Path.empty()) return Failed(std::make_error_code(std::errc::invalid_argument));
    std::unique_ptr<ReplacementFile> file;
    if (const std::error_code error = OpenReplacement(utf8Path, options, file)) return Failed(error);
    const ByteWriter writer = [&file](const std::uint8_t* bytes, std::size_t count) {
        return file->Write(bytes, count);
    };
    bool produced = false;
    try {
        // Only bad_alloc becomes a result; other exceptions from the producer reach the caller,
        // and unwinding still destroys the file object.
        produced = produce(writer);
    } catch (const std::bad_alloc&) {
        return Failed(std::make_error_code(std::errc::not_enough_memory));
    }
    if (!produced) {
        // The write error is checked first because a producer may return false just because the
        // writer did; that is kFailed, not kNotProduced.
        if (file->WriteError()) return Failed(file->WriteError());
        return {ReplaceStatus::kNotProduced, {}};
    }
    if (const std::error_code error = file->Commit()) return Failed(error);
    return {ReplaceStatus::kReplaced, {}};
}

ReplaceResult ReplaceFileWith(const std::string& utf8Path, std::span<const std::uint8_t> bytes,
                              ReplaceOptions options) {
    // The lambda holds the span, not a copy of the bytes, which is enough because the producer
    // runs before this call returns.
    return ReplaceFileThrough(
        utf8Path, [bytes](const ByteWriter& write) { return write(bytes.data(), bytes.size()); },
        options);
}

ReplaceResult ReplaceFileWith(const std::string& utf8Path, std::string_view text,
                              ReplaceOptions options) {
    return ReplaceFileWith(
        utf8Path,
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                      text.size()),
        options);
}

}  // namespace zep3d::files
