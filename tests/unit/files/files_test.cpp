// SPDX-License-Identifier: LGPL-2.1-or-later
// Bounded reads of every kind of entry, and replacements that fail or succeed whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "files/bounded_read.h"
#include "files/replace_file.h"

namespace zep3d::files::test {
namespace {

namespace fs = std::filesystem;

// Exercises the bounded reader and the file replacer against real entries in a scratch folder that
// is emptied before and after each test. Tests create entries with Write or plain filesystem
// calls, run one library call, then look at the outcome through Read and EntriesInFolder. Read
// goes through ReadBounded itself, so the replacement tests also depend on the reader working.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ZEP3D_DEVICE_DIR must be set before the tests run, because its value goes straight into
        // a path. The scratch folder becomes a sibling of that directory, not a child.
        folder_ = fs::path(std::getenv("ZEP3D_DEVICE_DIR")).parent_path() / "files-test";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    // A failed read comes back as its reason in angle brackets, so a comparison with expected
    // content fails and shows why.
    std::string Read(const std::string& name) {
        const ReadResult result = ReadBounded(Path(name), 1 << 20);
        return result.status == ReadStatus::kOk ? result.bytes : "<" + DescribeReadFailure(result, 1 << 20) + ">";
    }
    size_t EntriesInFolder() const {
        return size_t(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    fs::path folder_;
};

TEST_F(FilesTest, ReadsWhatIsAFileWithinTheBoundAndSaysWhyNot) {
    Write("eight", "12345678");
    fs::create_directory(Path("folder"));
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);  // nobody writes: a read must not wait
    ::chmod(Path("eight").c_str(), 0640);
    struct Case {
        std::string name;
        size_t bound;
        ReadStatus status;
        std::string why;
    } cases[] = {
        {"eight", 8, ReadStatus::kOk, "read"},
        {"eight", 7, ReadStatus::kTooLarge, "8 bytes is more than the 7 allowed"},
        {"missing", 8, ReadStatus::kMissing, "no such file"},
        {"folder", 8, ReadStatus::kNotAFile, "not a regular file"},
        {"fifo", 8, ReadStatus::kNotAFile, "not a regular file"},
    };
    for (const Case& c : cases) {
        // The bound is inclusive: the 8-byte file is read with a bound of 8 and refused with 7.
        const ReadResult result = ReadBounded(Path(c.name), c.bound);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(DescribeReadFailure(result, c.bound), c.why) << c.name;
        EXPECT_EQ(result.bytes, c.status == ReadStatus::kOk ? "12345678" : "") << c.name;
    }
    EXPECT_EQ(ReadBounded(Path("eight"), 8).permissions, 0640u);
}

TEST_F(FilesTest, AReplacementThatFailsLeavesTheOldFileAndNoTemporary) {
    Write("target", "old");
    EXPECT_EQ(ReplaceFileThrough(Path("target"), [](const ByteWriter& write) {
                  // The four bytes are handed over before the producer reports failure, so there
                  // is partial output to discard.
                  return write(reinterpret_cast<const uint8_t*>("half"), 4) && false;
              }).status,
              ReplaceStatus::kNotProduced);
    const ReplaceResult missingFolder = ReplaceFileWith(Path("no/such/folder/target"), "new");
    EXPECT_EQ(missingFolder.status, ReplaceStatus::kFailed);
    EXPECT_EQ(missingFolder.error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(Read("target"), "old");
    // Only "target" may remain; a leftover temporary would make the count 2.
    EXPECT_EQ(EntriesInFolder(), 1u);
}

TEST_F(FilesTest, AReplacementMakesItsFoldersWhenAskedAndKeepsTheMode) {
    // Neither "a" nor "a/b" exists yet; without makeFolders, a missing folder is an error.
    EXPECT_TRUE(ReplaceFileWith(Path("a/b/target"), "new", {.makeFolders = true}).Ok());
    EXPECT_EQ(Read("a/b/target"), "new");
    Write("private", "old");
    ::chmod(Path("private").c_str(), 0600);
    EXPECT_TRUE(ReplaceFileWith(Path("private"), "newer").Ok());
    EXPECT_EQ(Read("private"), "newer");
    EXPECT_EQ(ReadBounded(Path("private"), 8).permissions, 0600u);
}

}  // namespace
}  // namespace zep3d::files::test
