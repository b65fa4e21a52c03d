// Saving a store's lines to a real file in a temporary folder, without GTK:
// the file's text for every column choice, the timestamp fractions, the
// chunked reads of the store (also while lines arrive), an empty store, and a
// write that fails (/dev/full) or a file that cannot be created.
#include "components/log_data_table_format.h"
#include "fed_store.h"
#include "save_log_data_view_thread.h"

#include "platform/logging/log.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sstream>
#include <string>
#include <vector>

namespace merovan {
namespace {

using logging::Level;
using test::FedStore;

class SaveLogDataTest : public ::testing::Test {
protected:
    // Saves `store` into a new file of the temporary folder on this thread;
    // the file's text.
    std::string save(const FedStore& from, SaveColumns columns,
                     const std::function<void(std::size_t)>& after_chunk = {}) {
        auto file = SaveFile::create(path.string());
        EXPECT_TRUE(file) << file.error().message;
        const auto saved =
            save_rows(*from.store, path.string(), std::move(*file), columns, after_chunk);
        EXPECT_TRUE(saved) << saved.error().message;
        return test::read_file(path);
    }

    static std::vector<std::string> lines_of(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    test::TempDir dir;
    std::filesystem::path path = dir.path() / "saved.log";
    logging::LogCapture capture;
};

TEST_F(SaveLogDataTest, EveryColumnChoice) {
    FedStore fed;
    fed.add_lines({"2024-03-05T07:08:09.120000000Z m"}, "p1", "c1");
    // No timestamp: its columns shift against the timestamped row.
    fed.add_lines({"untimed\tline\r"}, "p2", "c2");

    struct Case {
        SaveColumns columns;
        const char* text;
    };
    const Case cases[] = {
        {{false, false, false}, "m\nuntimed\tline\r\n"},
        {{true, false, false}, "2024-03-05 07:08:09.120 UTC\tm\nuntimed\tline\r\n"},
        {{false, true, false}, "p1\tm\np2\tuntimed\tline\r\n"},
        {{false, false, true}, "c1\t\tm\nc2\t\tuntimed\tline\r\n"},
        {{true, true, false}, "2024-03-05 07:08:09.120 UTC\tp1\tm\np2\tuntimed\tline\r\n"},
        {{true, false, true}, "2024-03-05 07:08:09.120 UTC\tc1\t\tm\nc2\t\tuntimed\tline\r\n"},
        {{false, true, true}, "p1\tc1\t\tm\np2\tc2\t\tuntimed\tline\r\n"},
        {{true, true, true},
         "2024-03-05 07:08:09.120 UTC\tp1\tc1\t\tm\np2\tc2\t\tuntimed\tline\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("timestamp {} pod {} container {}", c.columns.show_timestamp,
                                 c.columns.show_pod, c.columns.show_container));
        EXPECT_EQ(save(fed, c.columns), c.text);
    }
}

TEST_F(SaveLogDataTest, TimestampFractionsAsTheTimeHasThem) {
    FedStore fed;
    fed.add_lines({"2024-03-05T07:08:09.120000000Z millis", "2024-03-05T07:08:10.123456000Z micros",
                   "2024-03-05T07:08:11.123456789Z nanos", "2024-03-05T07:08:12.000000000Z whole",
                   "2024-03-05T07:08:13.000000001Z one nano"});
    EXPECT_EQ(save(fed, SaveColumns{.show_timestamp = true}),
              "2024-03-05 07:08:09.120 UTC\tmillis\n"
              "2024-03-05 07:08:10.123456 UTC\tmicros\n"
              "2024-03-05 07:08:11.123456789 UTC\tnanos\n"
              "2024-03-05 07:08:12 UTC\twhole\n"
              "2024-03-05 07:08:13.000000001 UTC\tone nano\n");
}

// The formatter keeps the text of the last whole second; whatever order the
// times come in, its text is the shared timestamp text.
TEST(SavedRowFormatter, TimestampTextEqualsTheSharedOne) {
    using namespace std::chrono;
    SavedRowFormatter rows{SaveColumns{.show_timestamp = true}};
    const UtcDateTime base = sys_days{2023y / December / 31} + 23h + 59min + 58s;
    const std::int64_t steps[] = {0,
                                  1,
                                  999,
                                  1'000,
                                  120'000'000,
                                  999'999'999,
                                  1'000'000'000,
                                  1'000'000'001,
                                  1'500'000'000,
                                  2'000'000'000,
                                  -1,
                                  -1'000'000'000};
    for (int round = 0; round < 2; ++round) {
        for (const std::int64_t step : steps) {
            const UtcDateTime t = base + nanoseconds{step};
            std::string out;
            rows.append_time(out, t);
            EXPECT_EQ(out, format_timestamp(t)) << step;
        }
    }
    std::string epoch_minus_one;
    rows.append_time(epoch_minus_one, UtcDateTime{} - 1ns);
    EXPECT_EQ(epoch_minus_one, "1969-12-31 23:59:59.999999999 UTC");
}

TEST_F(SaveLogDataTest, TwoHundredFiftyRowsInChunksOfAHundred) {
    FedStore fed;
    fed.add_numbered(250);
    std::vector<std::size_t> chunks;
    const std::string text =
        save(fed, SaveColumns{}, [&](std::size_t written) { chunks.push_back(written); });

    EXPECT_EQ(chunks, (std::vector<std::size_t>{100, 200, 250}));
    const auto lines = lines_of(text);
    ASSERT_EQ(lines.size(), 250u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], fmt::format("line {}", i));
    }
    const auto records = capture.records();
    std::vector<std::string> messages;
    for (const auto& r : records) {
        if (r.target == "merovan::save_log_data_view") {
            EXPECT_EQ(r.level, Level::Info);
            messages.push_back(r.message);
        }
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"Saving 250 lines to file " + path.string(),
                                                  "Done saving to file"}));
}

TEST_F(SaveLogDataTest, ALineStoredInFrontBetweenChunksShiftsTheNextChunk) {
    FedStore fed;
    fed.add_numbered(250, 10); // from 10:00:10 on
    const std::string text = save(fed, SaveColumns{}, [&](std::size_t written) {
        if (written == 100) {
            // Earlier than every stored line: it goes to row 0.
            fed.add_lines({"2024-03-05T10:00:00.000000000Z early"});
        }
    });
    const auto lines = lines_of(text);
    // The second chunk starts with the row the first one ended with; the
    // early line itself is not written, and the last chunk runs to the end.
    ASSERT_EQ(lines.size(), 251u);
    EXPECT_EQ(lines[99], "line 109");
    EXPECT_EQ(lines[100], "line 109");
    EXPECT_EQ(lines[250], "line 259");
    EXPECT_EQ(text.find("early"), std::string::npos);
}

TEST_F(SaveLogDataTest, EmptyStoreGivesAnEmptyFile) {
    FedStore fed;
    EXPECT_EQ(save(fed, SaveColumns{true, true, true}), "");
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(capture.count(Level::Info, "Saving 0 lines to file " + path.string()), 1u);
    EXPECT_EQ(capture.count(Level::Info, "Done saving to file"), 1u);
}

TEST_F(SaveLogDataTest, TruncatesAnExistingFile) {
    test::write_file(path, std::string(10000, 'x'));
    FedStore fed;
    fed.add_numbered(2);
    EXPECT_EQ(save(fed, SaveColumns{}), "line 0\nline 1\n");
}

TEST_F(SaveLogDataTest, AFailedWriteStopsTheSaveWithOneRecordAndNoDone) {
    FedStore fed;
    // Well over one write's worth, so a save that went on would try again.
    fed.add_numbered(20000);
    auto file = SaveFile::create("/dev/full");
    ASSERT_TRUE(file) << file.error().message;
    std::size_t chunks = 0;
    const auto saved = save_rows(*fed.store, "/dev/full", std::move(*file),
                                 SaveColumns{true, true, true}, [&](std::size_t) { ++chunks; });
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "No space left on device");
    EXPECT_LT(chunks, 200u) << "the save stopped at the first failed write";
    EXPECT_EQ(capture.count(Level::Error, "Failed to write data: No space left on device"), 1u);
    EXPECT_EQ(capture.count(Level::Info, "Done saving to file"), 0u);
    EXPECT_EQ(capture.count(Level::Info, "Saving 20000 lines to file /dev/full"), 1u);
}

TEST_F(SaveLogDataTest, AFileInAMissingFolderCannotBeCreated) {
    const auto file = SaveFile::create((dir.path() / "missing" / "x.log").string());
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().message, "No such file or directory");
}

TEST_F(SaveLogDataTest, TheThreadWritesWhileLinesArriveAndReportsItsEnd) {
    FedStore fed;
    fed.add_numbered(5000);
    auto file = SaveFile::create(path.string());
    ASSERT_TRUE(file);
    auto done = start_save_thread(fed.store, path.string(), std::move(*file),
                                  SaveColumns{false, true, false});
    // The line worker goes on storing (newer lines, appended) meanwhile.
    for (std::size_t first = 5000; first < 8000 && !done.ready(); first += 100) {
        fed.add_numbered(100, first);
    }
    ASSERT_TRUE(test::eventually([&] { return done.ready(); }));
    EXPECT_TRUE(done.poll()->ok());

    const auto lines = lines_of(test::read_file(path));
    // The thread counts the rows when it starts: the file holds at least
    // those, at most up to the end of the chunk in which the count was
    // reached, in store order.
    std::size_t counted = 0;
    for (const auto& r : capture.records()) {
        if (r.message.starts_with("Saving ")) {
            counted = std::stoul(r.message.substr(7));
        }
    }
    ASSERT_GE(counted, 5000u);
    ASSERT_GE(lines.size(), counted);
    ASSERT_LE(lines.size(), (counted + SAVE_CHUNK_ROWS - 1) / SAVE_CHUNK_ROWS * SAVE_CHUNK_ROWS);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i], fmt::format("pod-a\tline {}", i));
    }
}

TEST_F(SaveLogDataTest, TheThreadKeepsTheStoreAliveAndHandsBackAFailure) {
    auto done = [&] {
        FedStore fed;
        fed.add_numbered(300);
        auto file = SaveFile::create("/dev/full");
        EXPECT_TRUE(file);
        // The tab (and its store handle) goes away while the thread runs.
        return start_save_thread(fed.store, "/dev/full", std::move(*file), SaveColumns{});
    }();
    ASSERT_TRUE(test::eventually([&] { return done.ready(); }));
    ASSERT_FALSE(done.poll()->ok());
    EXPECT_EQ(done.poll()->error().message, "No space left on device");
}

} // namespace
} // namespace merovan
