// SPDX-License-Identifier: LGPL-2.1-or-later
// What clients that nobody here wrote decode from zep3d-serve, compared with what the board sent:
// ffmpeg reads 300 frames of each codec at 640x480 and 2048x1536 (no complaint from its decoder,
// one picture per board frame, one intra picture per key frame, every picture near the board's
// frame, raw equal to it byte for byte), and the first frame OpenCV's FFmpeg back end reads is
// whole. The simulated board writes its frame index into the picture, so every decoded picture
// names the board frame it shows.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "boardsim/simulator.h"
#include "serve/launch_line.h"
#include "serve/options.h"
#include "serve/server.h"
#include "tests/integration/serve/running_server.h"

namespace zep3d::serve::test {
namespace {

namespace sim = zep3d::boardsim;

constexpr int kFrames = 300;
constexpr int kStampBits = 16;
// Bounds of the lossy codecs' pictures, by luma PSNR over each half of the picture (a key frame
// cut in two shows as one bad half; such halves measured 7 to 21 dB). Measured here: x264 at the
// server's default rate 60 dB and more, JPEG at quality 85 55 dB; scaled to 2040x1528, 29 dB,
// where the server's scaler and this test's bilinear one round edges differently.
constexpr double kLossyBound = 40.0;
constexpr double kScaledBound = 25.0;
// OpenCV hands out BGR, converted and clipped by FFmpeg: luma taken back from it is near, not
// equal (30 dB and more measured; a key frame cut in two measured 8.5 dB).
constexpr double kOpenCvBound = 24.0;

// The board's own picture, its frame index written into the top left corner in blocks of black
// and white luma, one bit each, large enough to survive the codecs and the JPEG scaling.
class StampedPattern : public sim::FramePattern {
public:
    void Prepare(const sim::FrameGeometry& geometry) override {
        geometry_ = geometry;
        bars_.Prepare(geometry);
    }
    void Render(uint64_t index, sim::FrameImage& frame) override {
        bars_.Render(index, frame);
        const uint32_t side = Side(geometry_.window.width);
        const size_t stride = size_t(geometry_.window.width) * 2;
        const bool uyvy = geometry_.layout == sim::PixelLayout::kUyvy;
        for (int bit = 0; bit < kStampBits; ++bit) {
            const uint8_t luma = ((index >> bit) & 1) != 0 ? 235 : 16;
            for (uint32_t row = 0; row < side; ++row) {
                uint8_t* pixel = frame.bytes.data() + row * stride + size_t(bit) * side * 2;
                for (uint32_t col = 0; col < side; ++col, pixel += 2) {
                    pixel[uyvy ? 1 : 0] = luma;
                    pixel[uyvy ? 0 : 1] = 128;
                }
            }
        }
    }
    static uint32_t Side(uint32_t width) { return std::max(16u, width / 32 / 16 * 16); }

private:
    sim::FrameGeometry geometry_;
    sim::ColourBarPattern bars_;
};

// One decoded luma plane.
struct Luma {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> samples;
    uint8_t At(uint32_t x, uint32_t y) const { return samples[size_t(y) * width + x]; }
};

// The board frame `index` of a `width` x `height` UYVY board: its bytes and its luma at the
// size a client decodes (scaled as the server scales, centre to centre, bilinear).
class BoardFrames {
public:
    BoardFrames(uint32_t width, uint32_t height) : width_(width), height_(height) {
        sim::FrameGeometry geometry;
        geometry.pictureWidth = width;
        geometry.pictureHeight = height;
        geometry.window = {0, 0, width, height};
        pattern_.Prepare(geometry);
    }
    const std::vector<uint8_t>& Bytes(uint64_t index) {
        pattern_.Render(index, frame_);
        return frame_.bytes;
    }
    Luma LumaAt(uint64_t index, uint32_t width, uint32_t height) {
        const std::vector<uint8_t>& bytes = Bytes(index);
        Luma out{width, height, std::vector<uint8_t>(size_t(width) * height)};
        const auto source = [&](uint32_t x, uint32_t y) {
            return float(bytes[(size_t(y) * width_ + x) * 2 + 1]);
        };
        for (uint32_t y = 0; y < height; ++y) {
            const float fy = std::clamp((y + 0.5f) * height_ / height - 0.5f, 0.f, height_ - 1.f);
            const auto y0 = uint32_t(fy);
            const uint32_t y1 = std::min(y0 + 1, height_ - 1);
            for (uint32_t x = 0; x < width; ++x) {
                const float fx = std::clamp((x + 0.5f) * width_ / width - 0.5f, 0.f, width_ - 1.f);
                const auto x0 = uint32_t(fx);
                const uint32_t x1 = std::min(x0 + 1, width_ - 1);
                const float ax = fx - x0, ay = fy - y0;
                const float top = source(x0, y0) * (1 - ax) + source(x1, y0) * ax;
                const float bottom = source(x0, y1) * (1 - ax) + source(x1, y1) * ax;
                out.samples[size_t(y) * width + x] =
                    uint8_t(std::lround(top * (1 - ay) + bottom * ay));
            }
        }
        return out;
    }
    uint32_t Width() const { return width_; }

private:
    uint32_t width_, height_;
    StampedPattern pattern_;
    sim::FrameImage frame_;
};

// The frame index a decoded picture shows (its stamp, read at the centre of each block).
uint64_t ReadStamp(const Luma& luma, uint32_t boardWidth) {
    const double scale = double(luma.width) / boardWidth;
    const double side = StampedPattern::Side(boardWidth) * scale;
    uint64_t index = 0;
    for (int bit = 0; bit < kStampBits; ++bit) {
        const auto x = uint32_t((bit + 0.5) * side);
        const auto y = uint32_t(side / 2);
        unsigned sum = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) sum += luma.At(x + dx, y + dy);
        if (sum / 25 > 128) index |= uint64_t{1} << bit;
    }
    return index;
}

// Luma PSNR of the worse half (top or bottom) of `got` against `want`.
double WorseHalfPsnr(const Luma& got, const Luma& want) {
    double worst = 1e9;
    for (const auto& [first, last] :
         {std::pair{0u, got.height / 2}, {got.height / 2, got.height}}) {
        double squares = 0;
        for (size_t i = size_t(first) * got.width; i < size_t(last) * got.width; ++i) {
            const double d = double(got.samples[i]) - want.samples[i];
            squares += d * d;
        }
        const double mse = squares / (double(last - first) * got.width);
        worst = std::min(worst, mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse));
    }
    return worst;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What ffmpeg made of a stream: per picture its timestamp, its type and the board frame it
// showed with how near it came; and every warning or error it printed.
struct Reading {
    struct Picture {
        std::string pts;
        std::string format;  // FFmpeg's name of the decoded picture's layout
        char type = '?';
        uint64_t index = 0;
        double psnr = 0;  // raw: 99 when equal to the board's bytes, else 0
    };
    std::vector<Picture> pictures;
    std::vector<std::string> complaints;
    int status = -1;
};

struct Case {
    const char* name;
    Codec codec;
    uint32_t width, height, fpsCentis;
    uint32_t decodedWidth, decodedHeight;  // JPEG fits within 2040 a side
};

class ServePictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

    void SetUp() override {
        folder_ = std::getenv("ZEP3D_DEVICE_DIR");
        std::filesystem::create_directories(folder_);
    }

    void Simulate(const Case& c) {
        simulator_.reset();  // the last case's board leaves the folder first
        sim::SimulatorOptions options;
        options.deviceDir = folder_.string();
        sim::BoardConfig board;
        board.number = 1;
        board.width = c.width;
        board.height = c.height;
        board.fpsCentis = c.fpsCentis;
        options.boards = {board};
        options.pattern = [](unsigned) { return std::make_unique<StampedPattern>(); };
        simulator_ = std::make_unique<sim::Simulator>(std::move(options));
    }

    // ffmpeg reads kFrames pictures over TCP; each is compared with the board frame it shows
    // as it arrives (the stream is never held whole).
    Reading ReadWithFfmpeg(const std::string& address, const Case& c) {
        const bool raw = c.codec == Codec::kRaw;
        // The decoder's own format, unconverted: 4:2:0 for the lossy codecs (full range, as the
        // board's frames are), 4:2:2 for raw.
        const std::filesystem::path log = folder_ / "ffmpeg.log";
        // Pictures pass as they come, on the stream's own 90 kHz clock (the muxer's default,
        // the guessed frame rate, would fold two frames that came close together into one
        // tick); the probe takes in a whole raw frame of 2048x1536.
        const std::string command =
            "timeout 240 ffmpeg -hide_banner -nostdin -nostats -loglevel repeat+level+info "
            "-probesize 32M -rtsp_transport tcp -timeout 20000000 -i " +
            address + " -map 0:v -frames:v " + std::to_string(kFrames) +
            " -vf showinfo -fps_mode passthrough -enc_time_base 1:90000 -f rawvideo - 2>" +
            log.string();
        FILE* pipe = popen(command.c_str(), "r");
        Reading reading;
        if (pipe == nullptr) return reading;
        const size_t lumaBytes = size_t(c.decodedWidth) * c.decodedHeight;
        const size_t frameBytes = raw ? lumaBytes * 2 : lumaBytes * 3 / 2;
        std::vector<uint8_t> frame(frameBytes);
        BoardFrames board(c.width, c.height);
        while (std::fread(frame.data(), 1, frameBytes, pipe) == frameBytes) {
            Reading::Picture picture;
            Luma luma{c.decodedWidth, c.decodedHeight, {}};
            if (raw) {
                luma.samples.resize(lumaBytes);
                for (size_t i = 0; i < lumaBytes; ++i) luma.samples[i] = frame[i * 2 + 1];
                picture.index = ReadStamp(luma, c.width);
                picture.psnr = board.Bytes(picture.index) == frame ? 99 : 0;
            } else {
                luma.samples.assign(frame.begin(), frame.begin() + lumaBytes);
                picture.index = ReadStamp(luma, c.width);
                picture.psnr = WorseHalfPsnr(
                    luma, board.LumaAt(picture.index, c.decodedWidth, c.decodedHeight));
            }
            reading.pictures.push_back(picture);
        }
        reading.status = pclose(pipe);
        ParseLog(ReadFile(log), reading);
        return reading;
    }

    static void ParseLog(const std::string& text, Reading& reading) {
        static const std::regex info(
            R"(\[Parsed_showinfo.*\bn:\s*(\d+)\s+pts:\s*(\S+).*\bfmt:(\w+).*\btype:(\w))");
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::smatch match;
            if (std::regex_search(line, match, info)) {
                const auto n = std::stoul(match[1]);
                if (n < reading.pictures.size()) {
                    reading.pictures[n].pts = match[2];
                    reading.pictures[n].format = match[3];
                    reading.pictures[n].type = match[4].str()[0];
                }
            } else if (line.find("[warning]") != std::string::npos ||
                       line.find("[error]") != std::string::npos ||
                       line.find("[fatal]") != std::string::npos) {
                reading.complaints.push_back(line);
            }
        }
    }

    // The first frame OpenCV's FFmpeg back end reads, as luma in limited range, as ffmpeg's
    // conversion to BGR started from.
    std::optional<Luma> FirstFrameWithOpenCv(const std::string& address) {
        const std::filesystem::path out = folder_ / "opencv-frame.bgr";
        const std::string command = std::string("timeout 60 /usr/bin/python3 ") +
                                    ZEP3D_OPENCV_READER + " " + address + " " + out.string();
        if (std::system(command.c_str()) != 0) return std::nullopt;
        const std::string bytes = ReadFile(out);
        const size_t header = bytes.find('\n');
        if (header == std::string::npos) return std::nullopt;
        Luma luma;
        std::istringstream(bytes.substr(0, header)) >> luma.width >> luma.height;
        const size_t pixels = size_t(luma.width) * luma.height;
        if (bytes.size() != header + 1 + pixels * 3) return std::nullopt;
        luma.samples.resize(pixels);
        const auto* bgr = reinterpret_cast<const uint8_t*>(bytes.data() + header + 1);
        for (size_t i = 0; i < pixels; ++i) {
            const double y =
                16 + (25.0 * bgr[i * 3] + 129.0 * bgr[i * 3 + 1] + 66.0 * bgr[i * 3 + 2]) / 256.0;
            luma.samples[i] = uint8_t(std::lround(std::clamp(y, 0.0, 255.0)));
        }
        return luma;
    }

    std::filesystem::path folder_;
    std::unique_ptr<sim::Simulator> simulator_;
};

TEST_F(ServePictureTest, FfmpegAndOpenCvDecodeTheBoardsFrames) {
    const Case cases[] = {
        {"h264 640x480", Codec::kH264, 640, 480, 3000, 640, 480},
        {"h264 2048x1536", Codec::kH264, 2048, 1536, 1500, 2048, 1536},
        {"jpeg 640x480", Codec::kJpeg, 640, 480, 3000, 640, 480},
        {"jpeg 2048x1536", Codec::kJpeg, 2048, 1536, 1500, 2040, 1528},
        {"raw 640x480", Codec::kRaw, 640, 480, 3000, 640, 480},
        {"raw 2048x1536", Codec::kRaw, 2048, 1536, 1500, 2048, 1536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulate(c);
        Options options;
        options.port = 0;
        options.codec = c.codec;
        RunningServer server(options);
        const std::string address = server.Get().Address(1);

        const Reading reading = ReadWithFfmpeg(address, c);
        EXPECT_EQ(reading.status, 0);
        ASSERT_EQ(reading.pictures.size(), size_t(kFrames));
        EXPECT_TRUE(reading.complaints.empty()) << ::testing::PrintToString(reading.complaints);
        int intra = 0;
        int low = 0;
        double lowest = 99;
        for (size_t i = 0; i < reading.pictures.size(); ++i) {
            const Reading::Picture& picture = reading.pictures[i];
            intra += picture.type == 'I';
            lowest = std::min(lowest, picture.psnr);
            const std::set<std::string> formats =
                c.codec == Codec::kRaw ? std::set<std::string>{"uyvy422"}
                                       : std::set<std::string>{"yuv420p", "yuvj420p"};
            EXPECT_EQ(formats.count(picture.format), 1u) << picture.format;
            const bool scaled = c.decodedWidth != c.width;
            if (picture.psnr < (scaled ? kScaledBound : kLossyBound) && low++ < 5) {
                ADD_FAILURE() << "picture " << i << " (board frame " << picture.index
                              << ") is not the board's frame: " << picture.psnr << " dB";
            }
            if (i == 0) continue;
            // One picture per board frame: each shows a later frame, at a later time. (FFmpeg
            // gives the first two pictures of a session the same time: it re-bases its clock on
            // the first sender report, which comes with the second frame; GStreamer's client
            // sees their own times.)
            const Reading::Picture& before = reading.pictures[i - 1];
            EXPECT_GT(picture.index, before.index) << "picture " << i;
            if (i >= 2) {
                EXPECT_NE(picture.pts, before.pts) << "picture " << i << " repeats a timestamp";
            }
        }
        if (c.codec == Codec::kH264) {
            // A key frame a second of the board's time (its frame indices span the run), now
            // and then one more where the encoder's count of frames and the server's clock
            // disagree; a key frame cut in two doubles them.
            const double seconds =
                double(reading.pictures.back().index - reading.pictures.front().index + 1) * 100 /
                c.fpsCentis;
            EXPECT_GE(intra, int(seconds) / 2);
            EXPECT_LE(intra, int(1.5 * seconds) + 2)
                << "intra pictures in " << seconds << " s of the board's frames";
        }

        std::printf("%s: %zu pictures, %d intra, %zu warnings or errors, lowest %.1f dB\n", c.name,
                    reading.pictures.size(), intra, reading.complaints.size(), lowest);

        const std::optional<Luma> first = FirstFrameWithOpenCv(address);
        ASSERT_TRUE(first.has_value()) << "OpenCV read no frame";
        ASSERT_EQ(first->width, c.decodedWidth);
        BoardFrames board(c.width, c.height);
        const uint64_t index = ReadStamp(*first, c.width);
        Luma want = board.LumaAt(index, c.decodedWidth, c.decodedHeight);
        for (uint8_t& sample : want.samples) {
            // The lossy codecs say their pictures are full range: FFmpeg scales them into
            // BGR's. Raw carries no range: FFmpeg takes it as limited and clips.
            sample = c.codec != Codec::kRaw ? uint8_t(16 + (sample * 219 + 127) / 255)
                                            : std::clamp<uint8_t>(sample, 16, 235);
        }
        const double opencv = WorseHalfPsnr(*first, want);
        std::printf("%s: OpenCV's first frame shows board frame %llu at %.1f dB\n", c.name,
                    static_cast<unsigned long long>(index), opencv);
        EXPECT_GT(opencv, kOpenCvBound) << "board frame " << index;
    }
}

}  // namespace
}  // namespace zep3d::serve::test
