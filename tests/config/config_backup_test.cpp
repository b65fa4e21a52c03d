// Keeping an unreadable stored record before the first save replaces it.
#include "config/config.h"

#include "platform/logging/log.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace merovan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::read_file;
using test::TempDir;

// Counts only the entries directly inside dir, not those in subdirectories.
std::size_t file_count(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator{}));
}

// 2024-03-05 10:11:12.750 UTC
const std::chrono::system_clock::time_point NOW =
    std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + 10h + 11min + 12s + 750ms;

// A record the user edited by hand: its one query does not compile.
const std::string UNREADABLE =
    "(saved_searches:[(id:\"4b0e7c2a-9d13-4f6e-8a5b-1c2d3e4f5a6b\",name:\"Mine\",query:\"(\","
    "color:((1,2,3,255)),icon:'x',default:true)],theme:Mocha)\n";

TEST(UnreadableBackup, TheFirstSaveKeepsTheUnreadableTextOnceAndSaysWhere) {
    const TempDir dir;
    LoadedConfig loaded = read_config(UNREADABLE);
    ASSERT_TRUE(loaded.unreadable);
    // The backup takes the unreadable record from the load; pending stays true until a copy has
    // been written.
    UnreadableBackup backup{std::move(loaded.unreadable)};
    EXPECT_TRUE(backup.pending());

    const logging::LogCapture capture;
    ASSERT_TRUE(backup.before_save(dir.path(), NOW));
    // The name is config.unreadable- plus the UTC stamp of NOW in whole seconds, so its 750 ms are
    // dropped.
    const fs::path expected = dir.path() / "config.unreadable-20240305T101112Z";
    EXPECT_EQ(backup.backup_path(), expected);
    EXPECT_EQ(read_file(expected), UNREADABLE);
    // The kept copy is readable and writable by its owner only.
    EXPECT_EQ(fs::status(expected).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(backup.pending());

    const auto records = capture.records();
    // Writing the copy logs exactly one Error record, which names the copy's path and the reason
    // the record was unreadable.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, logging::Level::Error);
    EXPECT_EQ(records[0].target, "merovan::config");
    EXPECT_NE(records[0].message.find(expected.string()), std::string::npos) << records[0].message;
    EXPECT_NE(records[0].message.find("query does not compile"), std::string::npos);

    // Later saves of the run write no further copies.
    ASSERT_TRUE(backup.before_save(dir.path(), NOW + 30s));
    // The call 30 s later writes nothing more: the directory still holds one file and the log one
    // record.
    EXPECT_EQ(file_count(dir.path()), 1u);
    EXPECT_EQ(capture.records().size(), 1u);
}

TEST(UnreadableBackup, NeverReplacesAnEarlierBackup) {
    const TempDir dir;
    const fs::path taken = dir.path() / "config.unreadable-20240305T101112Z";
    std::ofstream(taken) << "an earlier run's text";

    UnreadableBackup first{UnreadableRecord{"first", "r"}};
    // The stamped name is taken, so first gets -2. second, at the same time, must pick another
    // free number rather than overwrite first's copy.
    ASSERT_TRUE(first.before_save(dir.path(), NOW));
    UnreadableBackup second{UnreadableRecord{"second", "r"}};
    ASSERT_TRUE(second.before_save(dir.path(), NOW));

    EXPECT_EQ(read_file(taken), "an earlier run's text");
    EXPECT_EQ(first.backup_path(), dir.path() / "config.unreadable-20240305T101112Z-2");
    EXPECT_EQ(read_file(*first.backup_path()), "first");
    EXPECT_EQ(read_file(*second.backup_path()), "second");
}

TEST(UnreadableBackup, AFailedBackupBlocksTheSaveAndIsTriedAgain) {
    const TempDir dir;
    const fs::path storage = dir.path() / "not-yet";
    UnreadableBackup backup{UnreadableRecord{"kept", "r"}};

    const logging::LogCapture capture;
    // not-yet does not exist, so writing the copy fails; the error names that directory, and
    // pending stays true so the next save tries again.
    const auto failed = backup.before_save(storage, NOW);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message.find(storage.string()), std::string::npos);
    EXPECT_TRUE(backup.pending());
    EXPECT_TRUE(capture.has_prefix(logging::Level::Error,
                                   "Failed to keep the unreadable settings before saving"));

    fs::create_directory(storage);
    // Once the directory exists, the retry writes the kept text and clears pending.
    ASSERT_TRUE(backup.before_save(storage, NOW));
    EXPECT_EQ(read_file(*backup.backup_path()), "kept");
    EXPECT_FALSE(backup.pending());
}

// TZ for the length of a test, with the C library told at both ends.
class ScopedTimeZone {
public:
    // The ScopedEnv member is built before the body runs, so tzset here makes the C library read
    // the new TZ.
    explicit ScopedTimeZone(const char* zone) : env_("TZ", zone) { ::tzset(); }
    ~ScopedTimeZone() { ::tzset(); }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    test::ScopedEnv env_;
};

TEST(UnreadableBackup, TheNameCarriesTheUtcTimeWhateverTheLocalZone) {
    // 5 h 45 min east of UTC (POSIX form: no time-zone data needed); local
    // time would read 15:56:12.
    for (const char* zone : {"MEROVAN-5:45", "MEROVAN+10", "UTC0"}) {
        SCOPED_TRACE(zone);
        const ScopedTimeZone tz(zone);
        const TempDir dir;
        UnreadableBackup backup{UnreadableRecord{"kept", "r"}};
        ASSERT_TRUE(backup.before_save(dir.path(), NOW));
        EXPECT_EQ(backup.backup_path(), dir.path() / "config.unreadable-20240305T101112Z");
    }
}

TEST(UnreadableBackup, NothingIsWrittenForAReadableOrMissingRecord) {
    const TempDir dir;
    for (const auto& stored : {std::optional<std::string>{},
                               std::optional<std::string>{"(saved_searches:[],theme:Light)"}}) {
        // Neither a missing text nor a readable one yields an unreadable part, so the backup is
        // not pending and before_save succeeds without writing.
        UnreadableBackup backup{read_config(stored).unreadable};
        EXPECT_FALSE(backup.pending());
        EXPECT_TRUE(backup.before_save(dir.path(), NOW));
        EXPECT_FALSE(backup.backup_path());
    }
    // Both rounds share dir, which must stay empty.
    EXPECT_EQ(file_count(dir.path()), 0u);
}

} // namespace
} // namespace merovan
