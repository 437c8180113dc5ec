// SPDX-License-Identifier: LGPL-2.1-or-later
// JSON strings, the progress bar and whole-or-nothing files.
#include "output.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "errors.h"
#include "files/bounded_read.h"
#include "files/replace_file.h"

namespace zep3d::tool {
namespace {

// Writes the tool's output: JSON text and hex numbers as strings, progress on standard error, and
// whole files. Progress redraws its bar when the caller reports work done, while Ticker runs a
// thread of its own for a call that cannot report; both stay silent unless standard error is a
// terminal. The file helpers turn a failed result of the files layer into a Failure naming the
// path, so callers need no check of their own.
constexpr int kBarWidth = 30;

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and miss
    // the range test below.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// The digit count is a minimum, not a limit: 5 with two digits gives 0x05, 0x1234 with two digits
// still gives 0x1234.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

// A total of 0 becomes 1 so that Update can divide by it.
Progress::Progress(std::string label, uint64_t total)
    : label_(std::move(label)),
      total_(total == 0 ? 1 : total),
      shown_(isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
    if (shown_ && lastPercent_ >= 0) std::fputs("\n", stderr);
}

void Progress::Update(uint64_t done) {
    if (!shown_) return;
    // Clamping keeps the bar at 100 when more is reported than announced. With a total of 8 and 3
    // done, this gives 37 percent, and 11 of the 30 places are filled.
    const int percent = static_cast<int>(std::min<uint64_t>(done, total_) * 100 / total_);
    // Redraws only on a new percentage; the initial -1 lets the first call draw even at 0.
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    const int filled = percent * kBarWidth / 100;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label_.c_str(), filled,
                 "##############################", kBarWidth - filled, "", percent);
    std::fflush(stderr);
}

Ticker::Ticker(std::string label) {
    if (isatty(STDERR_FILENO) != 1) return;
    // The label moves into the thread, which so needs nothing from the Ticker object.
    thread_ = std::jthread([label = std::move(label)](std::stop_token stop) {
        const auto start = std::chrono::steady_clock::now();
        std::mutex mutex;
        std::condition_variable_any tick;
        std::unique_lock lock(mutex);
        bool shown = false;
        // The predicate is constantly false, so a passed interval and a stop request both return
        // false here; the check inside the loop tells them apart. The stop token wakes the wait at
        // once, so destruction need not sit out the 200 ms. A call shorter than one interval
        // prints nothing.
        while (!tick.wait_for(lock, stop, std::chrono::milliseconds(200), [] { return false; })) {
            if (stop.stop_requested()) break;
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::fprintf(stderr, "\r%s ... %.1f s", label.c_str(), seconds);
            std::fflush(stderr);
            shown = true;
        }
        if (shown) std::fputs("\n", stderr);
    });
}

Ticker::~Ticker() = default;  // the thread is asked to stop and joined

void WriteBytesAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    const files::ReplaceResult result = files::ReplaceFileWith(path.string(), bytes);
    if (!result.Ok()) throw Failure("writing " + path.string() + ": " + result.error.message());
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path, uint64_t largest) {
    const files::ReadResult result = files::ReadBounded(path.string(), largest);
    if (result.status != files::ReadStatus::kOk)
        throw Failure("reading " + path.string() + ": " + files::DescribeReadFailure(result, largest));
    return std::vector<uint8_t>(result.bytes.begin(), result.bytes.end());
}

std::filesystem::path NumberedPath(const std::filesystem::path& path, uint32_t index) {
    char number[16];
    // Three digits are a minimum: index 1234 gives -1234. Only the last extension is split off, so
    // a.tar.gz becomes a.tar-003.gz.
    std::snprintf(number, sizeof number, "-%03u", index);
    std::filesystem::path numbered = path;
    numbered.replace_filename(path.stem().string() + number + path.extension().string());
    return numbered;
}

}  // namespace zep3d::tool
