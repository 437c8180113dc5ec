// SPDX-License-Identifier: LGPL-2.1-or-later
// JSON strings, the progress bar and whole-or-nothing files.
#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "errors.h"

namespace zep3d::tool {
namespace {

constexpr int kBarWidth = 30;

std::string SystemError(int error) { return std::strerror(error); }

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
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

std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

Progress::Progress(std::string label, uint64_t total)
    : label_(std::move(label)),
      total_(total == 0 ? 1 : total),
      shown_(isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
    if (shown_ && lastPercent_ >= 0) std::fputs("\n", stderr);
}

void Progress::Update(uint64_t done) {
    if (!shown_) return;
    const int percent = static_cast<int>(std::min<uint64_t>(done, total_) * 100 / total_);
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    const int filled = percent * kBarWidth / 100;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label_.c_str(), filled,
                 "##############################", kBarWidth - filled, "", percent);
    std::fflush(stderr);
}

Ticker::Ticker(std::string label) {
    if (isatty(STDERR_FILENO) != 1) return;
    thread_ = std::jthread([label = std::move(label)](std::stop_token stop) {
        const auto start = std::chrono::steady_clock::now();
        std::mutex mutex;
        std::condition_variable_any tick;
        std::unique_lock lock(mutex);
        bool shown = false;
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

void WriteFileAtomically(const std::filesystem::path& path,
                         const std::function<bool(std::FILE*)>& fill) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string pattern = (folder / ("." + path.filename().string() + ".partXXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw Failure("writing " + path.string() + ": " + SystemError(errno));
    struct Remove {
        const char* name;
        bool keep = false;
        ~Remove() {
            if (!keep) ::unlink(name);
        }
    } remove{name.data()};
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        throw Failure("writing " + path.string() + ": " + SystemError(error));
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(file, std::fclose);
    // mkstemp makes the file 0600; a picture is for whoever may read the folder.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);  // a file left private is still a whole file
    const bool filled = fill(file);
    int error = std::ferror(file) ? EIO : 0;
    if (std::fflush(file) != 0 && error == 0) error = errno;
    if (::fsync(fd) != 0 && error == 0) error = errno;
    if (std::fclose(owned.release()) != 0 && error == 0) error = errno;
    if (!filled) throw Failure("writing " + path.string() + ": the data could not be encoded");
    if (error != 0) throw Failure("writing " + path.string() + ": " + SystemError(error));
    if (std::rename(name.data(), path.c_str()) != 0) {
        throw Failure("writing " + path.string() + ": " + SystemError(errno));
    }
    remove.keep = true;
}

void WriteBytesAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    WriteFileAtomically(path, [&](std::FILE* file) {
        return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    });
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path, uint64_t largest) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw Failure("reading " + path.string() + ": " + SystemError(errno));
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw Failure("reading " + path.string() + ": " + SystemError(errno));
    if (!S_ISREG(st.st_mode)) throw Failure("reading " + path.string() + ": not a regular file");
    if (static_cast<uint64_t>(st.st_size) > largest) {
        throw Failure("reading " + path.string() + ": " + std::to_string(st.st_size) +
                      " bytes is more than the " + std::to_string(largest) + " allowed");
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Failure("reading " + path.string() + ": " + SystemError(errno));
        if (got == 0) break;  // the file shrank while it was read
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

std::filesystem::path NumberedPath(const std::filesystem::path& path, uint32_t index) {
    char number[16];
    std::snprintf(number, sizeof number, "-%03u", index);
    std::filesystem::path numbered = path;
    numbered.replace_filename(path.stem().string() + number + path.extension().string());
    return numbered;
}

}  // namespace zep3d::tool
