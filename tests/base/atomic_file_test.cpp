// The shared file writers: numbered names that never replace a file, and the
// UTC stamp those names carry.
#include "platform/base/atomic_file.h"

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace merovan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// kept and kept-2 are taken, so the moved file gets kept-3; numbering goes name, name-2, name-3,
// and no existing file is replaced.
TEST(NumberedFiles, AMoveTakesTheFirstFreeNameAndReplacesNothing) {
    const test::TempDir dir;
    const fs::path kept = dir.write("kept", "one");
    const fs::path kept2 = dir.write("kept-2", "two");
    const fs::path from = dir.write("storage.json", "three");
    const Result<fs::path> moved = move_to_new_numbered_file(from, "kept");
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_EQ(*moved, dir.path() / "kept-3");
    EXPECT_EQ(test::read_file(*moved), "three");
    EXPECT_EQ(test::read_file(kept), "one");
    EXPECT_EQ(test::read_file(kept2), "two");
    EXPECT_FALSE(fs::exists(from));
}

TEST(NumberedFiles, AFailedMoveLeavesTheFileWhereItWas) {
    const test::TempDir dir;
    const fs::path from = dir.write("storage.json", "text");
    // A name of 300 characters makes the rename fail; the error says so, and the source file stays
    // in place with its text.
    const Result<fs::path> moved = move_to_new_numbered_file(from, std::string(300, 'k'));
    ASSERT_FALSE(moved);
    EXPECT_NE(moved.error().message.find("cannot rename"), std::string::npos)
        << moved.error().message;
    EXPECT_EQ(test::read_file(from), "text");
}

TEST(NumberedFiles, ANewFileTakesTheFirstFreeNameAndIsTheUsersOnly) {
    const test::TempDir dir;
    dir.write("copy", "earlier");
    // copy exists, so the two writes take copy-2 and copy-3 in call order, and copy keeps its
    // earlier text.
    const Result<fs::path> first = write_new_numbered_file(dir.path(), "copy", "a");
    const Result<fs::path> second = write_new_numbered_file(dir.path(), "copy", "b");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, dir.path() / "copy-2");
    EXPECT_EQ(*second, dir.path() / "copy-3");
    EXPECT_EQ(test::read_file(dir.path() / "copy"), "earlier");
    EXPECT_EQ(test::read_file(*second), "b");
    // Masking with perms::all keeps just the nine permission bits, which must be owner read and
    // write only.
    EXPECT_EQ(fs::status(*first).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(AtomicFile, ReplacesTheFileAndLeavesNoTemporaryFile) {
    const test::TempDir dir;
    // sub does not exist yet, so the first write has to create the parent directory.
    const fs::path file = dir.path() / "sub" / "storage.json";
    ASSERT_TRUE(write_file_atomically(file, "old"));
    ASSERT_TRUE(write_file_atomically(file, "new"));
    EXPECT_EQ(test::read_file(file), "new");
    // A single entry in the directory after two writes shows no temporary file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}),
              1);
}

TEST(UtcFileStamp, IsTheUtcTimeInWholeSeconds) {
    const auto t =
        std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + 10h + 11min + 12s + 999ms;
    // The 999 ms are dropped, not rounded: 10:11:12.999 stamps as 101112.
    EXPECT_EQ(utc_file_stamp(t), "20240305T101112Z");
    // A zero time_point is the epoch and stamps as midnight of 1 January 1970.
    EXPECT_EQ(utc_file_stamp(std::chrono::system_clock::time_point{}), "19700101T000000Z");
}

} // namespace
} // namespace merovan
