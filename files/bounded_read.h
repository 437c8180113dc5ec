// SPDX-License-Identifier: LGPL-2.1-or-later
// Whole-file reads that never take more than a bound: a setting file, a password file, a
// firmware image. Nothing a file says sets an allocation beyond the bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace zep3d::files {

enum class ReadStatus {
    kOk,
    kMissing,   // no file at the path
    kTooLarge,  // larger than the bound: not read
    kNotAFile,  // a folder, a device, a pipe: not read
    kFailed,    // exists but cannot be read (no permission, an I/O error)
};

struct ReadResult {
    ReadStatus status = ReadStatus::kFailed;
    std::string bytes;        // the whole file when kOk, else empty
    std::error_code error;    // the system's reason for kMissing and kFailed
    uint64_t size = 0;        // the size found for kTooLarge
    uint32_t permissions = 0; // the file's permission bits (POSIX; 0 on Windows)
};

// Reads the whole regular file at `utf8Path` if it holds at most `maxBytes` bytes. A file that
// grows past the bound while it is read is kTooLarge too. Never blocks on a pipe or a device.
ReadResult ReadBounded(const std::string& utf8Path, std::size_t maxBytes);

// Why a read failed, in a few words, for "reading PATH: <why>": "no such file", "1234567 bytes
// is more than the 1048576 allowed", "not a regular file", or the system's message.
std::string DescribeReadFailure(const ReadResult& result, std::size_t maxBytes);

}  // namespace zep3d::files
