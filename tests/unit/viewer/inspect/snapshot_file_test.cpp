// SPDX-License-Identifier: LGPL-2.1-or-later
// The snapshot's file type follows the name: PNG for ".png" in any case, a bitmap otherwise.
#include "viewer/inspect/snapshot_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zep3d::viewer::inspect {
namespace {

namespace fs = std::filesystem;

// Saves one small picture under names with different extensions and compares the first bytes on
// disk with the signature each file type starts with, so the content decides and not only the
// returned success. The reader gives back no more bytes than it got, so a short file fails the
// comparison instead of passing on padding.
std::string FirstBytes(const fs::path& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    return bytes.substr(0, static_cast<std::size_t>(in.gcount()));
}

TEST(SnapshotFileTest, TypeByExtension) {
    // mkdtemp writes the folder's real name over the X's, so it needs a mutable string.
    std::string pattern = (fs::temp_directory_path() / "zep-snapshot-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const std::vector<std::uint8_t> pixels(4 * 3 * 3, 200);
    const auto picture = picture::ConstBgrPicture::Tight(pixels.data(), pixels.size(), 4, 3);
    ASSERT_TRUE(CanSavePng());  // the Linux build always has libpng
    const struct {
        const char* name;
        // P is no hex digit, so the escape ends at 89 and the PNG signature is four bytes long.
        const char* signature;
    } cases[] = {{"a.bmp", "BM"}, {"b.PNG", "\x89PNG"}, {"c.png", "\x89PNG"}, {"d", "BM"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(SaveSnapshot((folder / c.name).string(), picture)) << c.name;
        EXPECT_EQ(FirstBytes(folder / c.name, std::string(c.signature).size()), c.signature)
            << c.name;
    }
    EXPECT_NE(std::string(SnapshotFilter()).find("*.png"), std::string::npos);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace zep3d::viewer::inspect
