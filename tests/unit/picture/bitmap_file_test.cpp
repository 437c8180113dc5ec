// SPDX-License-Identifier: LGPL-2.1-or-later
// The bitmap and PNG files: header fields, row layout, safe replacement and a real decoder's view.
#include "picture/bitmap_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "picture/png_file.h"

namespace zep3d::picture::test {
namespace {

namespace fs = std::filesystem;

// Both writers of the display picture share their file handling.
struct Writer {
    // Serves as file name suffix and trace label, and selects the format name expected from the
    // decoder.
    const char* extension;
    bool (*save)(const std::string&, const ConstBgrPicture&);
};
constexpr Writer kWriters[] = {{"bmp", SaveBitmap}, {"png", SavePng}};

class BitmapFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and folder_
        // takes the finished name only after success.
        std::string pattern = (fs::temp_directory_path() / "zep-bitmap-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A file that cannot be opened gives an empty vector, so callers notice it through their size
    // or content checks.
    static std::vector<std::uint8_t> ReadAll(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Reads a little-endian value by starting at its highest byte: 58, 0, 0, 0 gives 58. A field
    // that reaches past the end throws from at() instead of reading stray memory.
    static std::uint32_t Field(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes.at(at + i);
        return value;
    }
    // Counts subfolders as well as files, but does not descend into them.
    std::size_t FilesInFolder() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {}));
    }

    fs::path folder_;
};

TEST_F(BitmapFileTest, HeaderFields) {
    struct Case {
        int width, height;
        std::uint32_t imageSize;
    };
    // Rows are rounded up to a multiple of 4 bytes. A width of 640 needs 1920 bytes and no
    // padding, while 322 needs 966 and is stored as 968, so two rows take 1936 bytes and the whole
    // file 1994.
    for (const Case& c : {Case{640, 480, 1920 * 480}, Case{322, 2, 968 * 2}, Case{0, 0, 0}}) {
        const auto header = BuildBitmapHeader(c.width, c.height);
        ASSERT_EQ(header.size(), 58u);
        EXPECT_EQ(header[0], 'B');
        EXPECT_EQ(header[1], 'M');
        EXPECT_EQ(Field(header, 2, 4), 58 + c.imageSize);
        // The pixel offset equals the header's full length. The 14-byte file header and the
        // 40-byte info header end at byte 54, so four more bytes precede the pixels.
        EXPECT_EQ(Field(header, 10, 4), 58u);
        EXPECT_EQ(Field(header, 14, 4), 40u);
        EXPECT_EQ(Field(header, 18, 4), static_cast<std::uint32_t>(c.width));
        // A positive height tells bitmap readers that the bottom row is stored first.
        EXPECT_EQ(Field(header, 22, 4), static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(Field(header, 26, 2), 1u);
        EXPECT_EQ(Field(header, 28, 2), 24u);
        EXPECT_EQ(Field(header, 30, 4), 0u);
        EXPECT_EQ(Field(header, 34, 4), c.imageSize);
        EXPECT_EQ(Field(header, 38, 4), 1u);
        EXPECT_EQ(Field(header, 42, 4), 1u);
        EXPECT_EQ(Field(header, 46, 4), 0u);
        EXPECT_EQ(Field(header, 50, 4), 0u);
    }
    EXPECT_TRUE(BuildBitmapHeader(-1, 5).empty());
    // Each row takes 120000 bytes, so the image would need 4800000000, above the 32-bit maximum of
    // 4294967295. The builder answers with an empty vector, not a wrapped size.
    EXPECT_TRUE(BuildBitmapHeader(40000, 40000).empty());  // image size beyond 32 bits
}

TEST_F(BitmapFileTest, RowsArePaddedAndKeepTheirBottomUpOrder) {
    // 2 × 2 picture: rows of 6 bytes in memory, 8 in the file. Memory row 0 is the bottom row.
    const std::vector<std::uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const fs::path path = folder_ / "small.bmp";
    ASSERT_TRUE(SaveBitmap(path.string(), ConstBgrPicture::Tight(pixels.data(), 12, 2, 2)));
    const auto file = ReadAll(path);
    ASSERT_EQ(file.size(), 58u + 16u);
    // Two zero bytes follow each 6-byte row, and the rows stay in memory order because the file is
    // bottom-up too.
    EXPECT_EQ(std::vector<int>(file.begin() + 58, file.end()),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}));
}

TEST_F(BitmapFileTest, EmptyPictureGivesTheBareHeader) {
    const fs::path path = folder_ / "empty.bmp";
    // A null buffer is acceptable here because a 0 × 0 picture needs no bytes.
    ASSERT_TRUE(SaveBitmap(path.string(), ConstBgrPicture::Tight(nullptr, 0, 0, 0)));
    EXPECT_EQ(fs::file_size(path), 58u);
}

TEST_F(BitmapFileTest, FailuresLeaveAnExistingFileAndNoTemporaryFile) {
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.extension);
        const fs::path path = folder_ / (std::string("keep.") + writer.extension);
        std::ofstream(path) << "precious";
        // Noise, so that the PNG does not shrink below the limit below.
        std::mt19937 noise(7);
        // 30000 bytes of pixels make a bitmap of 30058 bytes, since rows of 300 bytes need no
        // padding. The fixed seed gives the same noise on each run.
        std::vector<std::uint8_t> pixels(3 * 100 * 100);
        for (std::uint8_t& byte : pixels) byte = static_cast<std::uint8_t>(noise());
        const auto picture = ConstBgrPicture::Tight(pixels.data(), pixels.size(), 100, 100);

        // The disk refuses the data half way: a file size limit below the file's size.
        rlimit previous{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        // By default SIGXFSZ ends the process when a write passes the size limit. Once ignored,
        // the write fails with an error that the writer can report.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft
        // one again afterwards.
        limited.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        // The result is kept and checked only after the limit and the signal handler are back, so
        // that the rest of the test runs under normal conditions.
        const bool saved = writer.save(path.string(), picture);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_FALSE(saved);

        // A picture whose buffer is shorter than its rows.
        EXPECT_FALSE(
            writer.save(path.string(), ConstBgrPicture::Tight(pixels.data(), 100, 100, 100)));
        // A folder that does not exist, and a path that is a folder.
        EXPECT_FALSE(writer.save((folder_ / "missing" / "x").string(), picture));
        fs::create_directory(folder_ / "sub");
        EXPECT_FALSE(writer.save((folder_ / "sub").string(), picture));
        EXPECT_TRUE(fs::is_directory(folder_ / "sub"));
        // The subfolder has to go before the count below, which would otherwise find two entries.
        fs::remove(folder_ / "sub");

        const auto kept = ReadAll(path);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "precious");
        EXPECT_EQ(FilesInFolder(), 1u);

        ASSERT_TRUE(writer.save(path.string(), picture));  // and a good save replaces it
        // Shows that the 4096-byte limit really was below the finished file's size, so the earlier
        // refusal came part way through the data.
        EXPECT_GT(fs::file_size(path), 4096u);
        EXPECT_EQ(FilesInFolder(), 1u);
        // The next writer uses another extension, so a file left here would break its count of
        // one.
        fs::remove(path);
    }
}

TEST_F(BitmapFileTest, StandardDecoderReadsSizeAndPixels) {
#ifndef ZEP_IDENTIFY_PROGRAM
    GTEST_SKIP() << "ImageMagick identify not installed";
#else
    // 3 × 2 (rows padded to 12 bytes): bottom row blue, top row red with a green last pixel.
    const std::vector<std::uint8_t> pixels = {255, 0, 0,   255, 0, 0,   255, 0,   0,
                                              0,   0, 255, 0,   0, 255, 0,   255, 0};
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.extension);
        const fs::path path = folder_ / (std::string("decoded.") + writer.extension);
        ASSERT_TRUE(writer.save(path.string(), ConstBgrPicture::Tight(pixels.data(), 18, 3, 2)));
        std::string format = "%m %w %h";
        // Memory row 0 is the bottom row, so in top-left coordinates p{0,0} is the red pixel,
        // p{2,0} the green one and p{0,1} a blue one.
        for (const char* pixel : {"p{0,0}", "p{2,0}", "p{0,1}"}) {  // x, y from the top-left
            format += " ";
            for (const char* channel : {".r", ".g", ".b"}) {
                // Channel values arrive as fractions from 0 to 1; multiplying by 255 and adding
                // 0.5 before int() rounds them to whole bytes. Commas go before green and blue
                // only, giving groups such as "255,0,0".
                format += std::string(channel[1] == 'r' ? "" : ",") + "%[fx:int(255*" + pixel +
                          channel + "+0.5)]";
            }
        }
        // The single quotes keep the shell from interpreting the braces and parentheses in the
        // format. Error output joins the normal output, so a failed run can show its message.
        const std::string command = std::string(ZEP_IDENTIFY_PROGRAM) + " -format '" + format +
                                    "' '" + path.string() + "' 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        // pclose waits for the program and returns its exit status, so it must follow the loop
        // that drains the pipe.
        ASSERT_EQ(::pclose(pipe), 0) << output;
        // red, green, blue
        EXPECT_EQ(output, (writer.extension == std::string("bmp") ? "BMP3" : "PNG") +
                              std::string(" 3 2 255,0,0 0,255,0 0,0,255"));
    }
#endif
}

}  // namespace
}  // namespace zep3d::picture::test
