// SPDX-License-Identifier: LGPL-2.1-or-later
// What the tool writes: JSON values, the progress bar on a terminal, and files that appear under
// their final name only when they are whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zep3d::tool {

// A JSON string literal with its quotes; control characters and bytes that are not UTF-8 text
// are escaped, so a board's or a user's bytes never break the document.
std::string JsonString(std::string_view text);

// "0x%02x", "0x%08x".
std::string Hex(uint32_t value, int digits);

// A bar on standard error while it is a terminal; nothing otherwise.
class Progress {
public:
    Progress(std::string label, uint64_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void Update(uint64_t done);

private:
    std::string label_;
    uint64_t total_;
    bool shown_;
    int lastPercent_ = -1;
};

// For one long call that reports no progress: the seconds it has taken so far, on standard
// error while it is a terminal.
class Ticker {
public:
    explicit Ticker(std::string label);
    ~Ticker();
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

private:
    std::jthread thread_;
};

// Writes `bytes` to a temporary file beside `path` and renames it to `path` once every byte reached
// the disk; on any failure the temporary file is removed and a Failure naming the file is thrown.
void WriteBytesAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Reads a whole regular file of at most `largest` bytes; a Failure names what is wrong.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path, uint64_t largest);

// "frame.png" with index 3 of several: "frame-003.png".
std::filesystem::path NumberedPath(const std::filesystem::path& path, uint32_t index);

}  // namespace zep3d::tool
