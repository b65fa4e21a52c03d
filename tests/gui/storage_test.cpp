/*
 * Tests Storage, which keeps string values under string keys in a JSON file (storage.json unless a
 * name is given) inside a directory, and the window geometry helpers. set_string changes values in
 * memory. flush hands the write off, and wait_idle waits until it is done, so the tests call them
 * in that order before looking at the file. Destroying a Storage also leaves the values on disk. A
 * write goes to a temporary file that is then moved over the old one, and failures show in
 * last_error. A file that cannot be parsed is set aside under a time-stamped name rather than
 * overwritten.
 */
#include "platform/gui/storage.h"
#include "platform/gui/window_geometry.h"
#include "platform/logging/log.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace merovan::gui {
namespace {

namespace fs = std::filesystem;

using merovan::test::read_file;
using merovan::test::TempDir;

TEST(Storage, KeepsValuesAcrossRunsInOneFile) {
    TempDir dir;
    const fs::path data = dir.path() / "merovan"; // created at the first write
    {
        // No flush or wait_idle here: leaving this scope must be enough to get the values onto
        // disk, which the next assert checks.
        Storage storage(data);
        EXPECT_FALSE(storage.get_string("config").has_value());
        storage.set_string("config", "(saved_searches:[], theme:Mocha)");
        // A key with quotes and a newline and a non-ASCII value check that escaping in the JSON
        // file survives the round trip.
        storage.set_string("quote \"and\" newline\n", "\u23FA");
    }
    ASSERT_TRUE(fs::exists(data / "storage.json"));
    Storage again(data);
    EXPECT_EQ(again.get_string("config"), "(saved_searches:[], theme:Mocha)");
    EXPECT_EQ(again.get_string("quote \"and\" newline\n"), "\u23FA");
}

// The file is replaced in one step: a new file (new inode) moves over the old
// one, no temporary file stays behind, and the file is the user's alone.
TEST(Storage, ReplacesTheFileAtomically) {
    TempDir dir;
    Storage storage(dir.path());
    storage.set_string("config", "one");
    storage.flush();
    // The stat below needs the file written, so wait_idle must follow flush before looking at the
    // disk.
    storage.wait_idle();
    struct stat first {};
    ASSERT_EQ(::stat(storage.file().c_str(), &first), 0);
    // Masking with 0777 keeps only the permission bits, and 0600 means read and write for the
    // owner alone.
    EXPECT_EQ(first.st_mode & 0777, 0600u);

    storage.set_string("config", "two");
    storage.flush();
    storage.wait_idle();
    struct stat second {};
    ASSERT_EQ(::stat(storage.file().c_str(), &second), 0);
    // A different inode shows the file was replaced by a move, not rewritten in place.
    EXPECT_NE(first.st_ino, second.st_ino);
    EXPECT_NE(read_file(storage.file()).find("two"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename(), "storage.json");
    }
}

TEST(Storage, WritesOnlyWhenSomethingChanged) {
    TempDir dir;
    Storage storage(dir.path());
    // A flush with no change since construction must not create the file.
    storage.flush();
    storage.wait_idle();
    EXPECT_FALSE(fs::exists(storage.file())); // nothing to write yet
    storage.set_string("k", "v");
    storage.flush();
    storage.wait_idle();
    struct stat before {};
    ASSERT_EQ(::stat(storage.file().c_str(), &before), 0);
    storage.set_string("k", "v"); // the same value again
    storage.flush();
    storage.wait_idle();
    struct stat after {};
    ASSERT_EQ(::stat(storage.file().c_str(), &after), 0);
    // The same inode means the unchanged value caused no rewrite.
    EXPECT_EQ(before.st_ino, after.st_ino);
}

// A failed write keeps the old file, reports the error and is tried again
// at the next flush, also without a new change.
TEST(Storage, AFailedWriteKeepsTheOldFileAndIsRetried) {
    TempDir dir;
    Storage storage(dir.path());
    storage.set_string("config", "old");
    storage.flush();
    storage.wait_idle();
    // A directory where the temporary file would go makes the write fail.
    fs::path blocker = storage.file();
    // The blocker copies the temporary name Storage uses, the file name plus ".tmp." and the
    // process id, so a directory there stops the write.
    blocker += ".tmp." + std::to_string(::getpid());
    fs::create_directory(blocker);
    storage.set_string("config", "new");
    storage.flush();
    storage.wait_idle();
    ASSERT_TRUE(storage.last_error().has_value());
    EXPECT_NE(read_file(storage.file()).find("old"), std::string::npos);
    fs::remove(blocker);
    // No new set_string: the change that failed is still pending, so this flush alone retries it.
    storage.flush();
    storage.wait_idle();
    EXPECT_FALSE(storage.last_error().has_value());
    EXPECT_NE(read_file(storage.file()).find("new"), std::string::npos);
}

// The files beside the storage file whose names start with `prefix`, sorted.
std::vector<fs::path> files_starting(const fs::path& dir, const std::string& prefix) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            out.push_back(entry.path());
        }
    }
    // Sorting by name gives a fixed order, whatever order the directory listing returns.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Storage, AnUnreadableFileIsPutAsideNotLost) {
    TempDir dir;
    { std::ofstream(dir.path() / "storage.json") << "{ not json"; }
    // The capture must exist before Storage is constructed, because the read error is logged by
    // the constructor.
    const logging::LogCapture capture;
    Storage storage(dir.path());
    EXPECT_FALSE(storage.get_string("config").has_value());
    const auto kept = files_starting(dir.path(), "storage.json.unreadable-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file(kept[0]), "{ not json");
    // Named with the UTC time: 8 digits, "T", 6 digits, "Z".
    const std::string stamp =
        kept[0].filename().string().substr(std::string("storage.json.unreadable-").size());
    // 8 + 1 + 6 + 1 = 16 characters, so the stamp ends at index 15 and the 'T' sits at index 8.
    ASSERT_EQ(stamp.size(), 16u) << stamp;
    EXPECT_EQ(stamp[8], 'T');
    EXPECT_EQ(stamp[15], 'Z');
    EXPECT_TRUE(capture.has_prefix(logging::Level::Error, "Failed to read the storage file"));
    storage.set_string("config", "fresh");
}

TEST(Storage, EveryUnreadableFileIsKeptAndNoneReplacesAnother) {
    TempDir dir;
    // Each round writes bad text over storage.json, so every run sets a file aside, and all three
    // copies are expected even if the runs share one second.
    for (const char* text : {"{ first", "[\"second\"]", "third"}) {
        { std::ofstream(dir.path() / "storage.json") << text; }
        Storage storage(dir.path());
        storage.set_string("config", "fresh");
    }
    const auto kept = files_starting(dir.path(), "storage.json.unreadable-");
    ASSERT_EQ(kept.size(), 3u);
    std::vector<std::string> texts;
    for (const auto& k : kept) {
        texts.push_back(read_file(k));
    }
    std::sort(texts.begin(), texts.end());
    // Sorted by bytes, '[' (0x5B) comes before 't' (0x74), and 't' comes before '{' (0x7B).
    EXPECT_EQ(texts, (std::vector<std::string>{"[\"second\"]", "third", "{ first"}));
    // The storage of the last run is readable again.
    EXPECT_EQ(Storage(dir.path()).get_string("config"), "fresh");
}

TEST(Storage, AnUnreadableFileThatCannotBeKeptIsNeverOverwritten) {
    TempDir dir;
    // A name so long that the kept copy's name is too long for the file system.
    const std::string name = std::string(240, 's') + ".json";
    const fs::path file = dir.path() / name;
    { std::ofstream(file) << "{ not json"; }
    const logging::LogCapture capture;
    {
        Storage storage(dir.path(), name);
        EXPECT_TRUE(capture.has_prefix(logging::Level::Error, "Failed to read the storage file"));
        storage.set_string("config", "fresh");
        storage.flush();
        storage.wait_idle();
        // With the unreadable file not kept, the write of "fresh" is refused and reported, not
        // done over it.
        ASSERT_TRUE(storage.last_error().has_value());
        EXPECT_NE(storage.last_error()->message.find("could not be kept"), std::string::npos)
            << storage.last_error()->message;
    }
    EXPECT_EQ(read_file(file), "{ not json");
    // Only the original file is left: no temporary file and no kept copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}

TEST(Storage, FlushesFromTheUiThreadWhileTheWriterWrites) {
    TempDir dir;
    Storage storage(dir.path());
    // Flushes are issued back to back without waiting, so they overlap the writer. The file must
    // end with the last value, "199", written as a JSON string.
    for (int i = 0; i < 200; ++i) {
        storage.set_string("n", std::to_string(i));
        storage.flush();
    }
    storage.wait_idle();
    EXPECT_NE(read_file(storage.file()).find("\"199\""), std::string::npos);
}

TEST(WindowGeometry, RoundTripsThroughItsText) {
    // A negative x stands for a window on a monitor left of the origin.
    const WindowGeometry g{-20, 35, 1280, 700, true};
    EXPECT_EQ(geometry_from_text(geometry_to_text(g)), g);
    // Rejected: an empty text, an array, missing fields, a zero width and an x given as a string.
    for (const char* bad : {"", "[]", "{\"x\":1}", "{\"x\":1,\"y\":2,\"width\":0,\"height\":5}",
                            "{\"x\":\"1\",\"y\":2,\"width\":3,\"height\":5}"}) {
        EXPECT_FALSE(geometry_from_text(bad).has_value()) << bad;
    }
}

TEST(WindowGeometry, InitialPlacement) {
    // Two monitors side by side: the first spans x 0..1920, the second x 1920..3200.
    const std::vector<MonitorArea> monitors{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        const char* what;
        std::optional<WindowGeometry> stored;
        float scale;
        std::vector<MonitorArea> monitors;
        int width, height;
        std::optional<std::pair<int, int>> pos;
    };
    // With a default of 1600x800, scale 1.5 gives 2400x1200, larger than the 1920x1080 monitor,
    // and the expected size is that monitor's. A stored x of 2000 lies on the second monitor, so
    // its position stays. An x of 4000 lies past 3200, so the size stays and the position is
    // dropped. A 5000x3000 window shrinks to 1920x1080.
    const std::vector<Case> cases = {
        {"first start", std::nullopt, 1.0f, monitors, 1600, 800, std::nullopt},
        {"scaled monitor", std::nullopt, 1.5f, monitors, 1920, 1080, std::nullopt},
        {"small monitor", std::nullopt, 1.0f, {{0, 0, 1366, 768}}, 1366, 768, std::nullopt},
        {"no monitor known", std::nullopt, 1.0f, {}, 1600, 800, std::nullopt},
        {"restored", WindowGeometry{2000, 100, 900, 600, false}, 1.0f, monitors, 900, 600,
         std::pair{2000, 100}},
        {"monitor gone", WindowGeometry{4000, 100, 900, 600, false}, 1.0f, monitors, 900, 600,
         std::nullopt},
        {"too large for every monitor", WindowGeometry{0, 0, 5000, 3000, false}, 1.0f, monitors,
         1920, 1080, std::pair{0, 0}},
    };
    for (const Case& c : cases) {
        // 1600 and 800 are the default size in points, used when nothing is stored.
        const Placement p = initial_placement(c.stored, 1600, 800, c.scale, c.monitors);
        EXPECT_EQ(p.width, c.width) << c.what;
        EXPECT_EQ(p.height, c.height) << c.what;
        EXPECT_EQ(p.position, c.pos) << c.what;
    }
}

} // namespace
} // namespace merovan::gui
