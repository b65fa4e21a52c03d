// Saving a store's lines to a real file in a temporary folder, without GTK:
// the file's text for every column choice, the timestamp fractions, long
// messages, the chunked reads of the store (also while lines arrive in front
// of, behind and after the rows written, between chunks and from another
// thread), an empty store, how the file is opened, and a write that fails (a
// file size limit) or a file that cannot be created.
#include "components/log_data_table_format.h"
#include "tests/support/fed_store.h"
#include "views/log/save/save_log_data_view_thread.h"

#include "platform/logging/log.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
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

// Lines of another container stored between two chunks, wherever they fall:
// the save goes on behind the last line it wrote and ends with the line that
// was last when it began. Every original line is written once and in order;
// of the late lines only those behind the last line written and in front of
// the original end are.
TEST_F(SaveLogDataTest, LinesStoredBetweenChunksNeitherRepeatNorPushOutARow) {
    FedStore fed;
    fed.add_numbered(250, 10); // "line 10" at 10:00:10 to "line 259" at 10:04:19
    std::vector<std::size_t> chunks;
    const std::string text = save(fed, SaveColumns{}, [&](std::size_t written) {
        chunks.push_back(written);
        if (chunks.size() == 1) {
            // The first chunk ended with "line 109" (10:01:49).
            fed.add_lines({"2024-03-05T10:00:00.000000000Z before every line",
                           "2024-03-05T10:00:50.500000000Z among the written rows",
                           "2024-03-05T10:01:49.000000000Z as old as the last written",
                           "2024-03-05T10:02:30.500000000Z between it and the end",
                           "2024-03-05T10:04:19.000000000Z as old as the end",
                           "2024-03-05T10:05:00.000000000Z after the end"},
                          "pod-b", "side");
        } else if (chunks.size() == 2) {
            fed.add_lines({"2024-03-05T10:00:00.000000000Z before every line again"}, "pod-b",
                          "side");
        }
    });

    std::vector<std::string> expected;
    for (std::size_t i = 10; i < 260; ++i) {
        expected.push_back(fmt::format("line {}", i));
        if (i == 109) {
            expected.emplace_back("as old as the last written");
        } else if (i == 150) {
            expected.emplace_back("between it and the end");
        }
    }
    EXPECT_EQ(lines_of(text), expected);
    EXPECT_EQ(chunks, (std::vector<std::size_t>{100, 200, 252}));
}

// Lines that did not parse share the key of the line parsed before them, so a
// chunk can end inside a long run of equal keys; a line stored in front of
// the run moves the whole run, and the save finds its place again by the
// line itself.
TEST_F(SaveLogDataTest, AChunkEndingInARunOfEqualKeysGoesOnBehindTheSameLine) {
    FedStore fed;
    std::vector<std::string> received{"2024-03-05T10:00:00.000000000Z parsed"};
    for (int i = 1; i < 300; ++i) {
        received.push_back(fmt::format("plain {}", i));
    }
    fed.add_lines(received);
    const std::string text = save(fed, SaveColumns{}, [&](std::size_t) {
        fed.add_lines({"2024-03-05T09:00:00.000000000Z earlier"}, "pod-b", "side");
    });
    std::vector<std::string> expected{"parsed"};
    for (int i = 1; i < 300; ++i) {
        expected.push_back(fmt::format("plain {}", i));
    }
    EXPECT_EQ(lines_of(text), expected);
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
    auto file = SaveFile::create(path.string());
    ASSERT_TRUE(file) << file.error().message;
    const test::FileSizeLimit full{0};
    std::size_t chunks = 0;
    const auto saved = save_rows(*fed.store, path.string(), std::move(*file),
                                 SaveColumns{true, true, true}, [&](std::size_t) { ++chunks; });
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "File too large");
    EXPECT_LT(chunks, 200u) << "the save stopped at the first failed write";
    EXPECT_EQ(capture.count(Level::Error, "Failed to write data: File too large"), 1u);
    EXPECT_EQ(capture.count(Level::Info, "Done saving to file"), 0u);
    EXPECT_EQ(capture.count(Level::Info, "Saving 20000 lines to file " + path.string()), 1u);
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
    std::atomic<int> reports{0};
    auto done =
        start_save_thread(fed.store, path.string(), std::move(*file),
                          SaveColumns{false, true, false}, [&](const Result<void>& outcome) {
                              EXPECT_TRUE(outcome.ok());
                              ++reports;
                          });
    // The line worker goes on storing (newer lines, appended) meanwhile.
    for (std::size_t first = 5000; first < 8000 && !done.ready(); first += 100) {
        fed.add_numbered(100, first);
    }
    ASSERT_TRUE(test::eventually([&] { return done.ready(); }));
    EXPECT_TRUE(done.poll()->ok());
    EXPECT_EQ(reports.load(), 1) << "reported before the promise";

    const auto lines = lines_of(test::read_file(path));
    // The thread counts the rows when it starts; the lines stored since come
    // after the last of them, so the file holds exactly those, in store order.
    std::size_t counted = 0;
    for (const auto& r : capture.records()) {
        if (r.message.starts_with("Saving ")) {
            counted = std::stoul(r.message.substr(7));
        }
    }
    ASSERT_GE(counted, 5000u);
    ASSERT_EQ(lines.size(), counted);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i], fmt::format("pod-a\tline {}", i));
    }
}

TEST_F(SaveLogDataTest, TheThreadKeepsTheStoreAliveAndHandsBackAFailure) {
    const test::FileSizeLimit full{0};
    auto done = [&] {
        FedStore fed;
        fed.add_numbered(300);
        auto file = SaveFile::create(path.string());
        EXPECT_TRUE(file);
        // The tab (and its store handle) goes away while the thread runs.
        return start_save_thread(fed.store, path.string(), std::move(*file), SaveColumns{});
    }();
    ASSERT_TRUE(test::eventually([&] { return done.ready(); }));
    ASSERT_FALSE(done.poll()->ok());
    EXPECT_EQ(done.poll()->error().message, "File too large");
}

// The line worker stores lines of a second container on its own thread while
// the save thread runs, older than the last stored line and so in front of,
// among and behind the rows already written. Each chunk waits for a new line,
// so that lines arrive between every two chunks.
TEST_F(SaveLogDataTest, LinesStoredOnAnotherThreadDuringTheSave) {
    constexpr std::size_t ORIGINALS = 3000;
    FedStore fed;
    fed.add_numbered(ORIGINALS);
    std::atomic<std::size_t> stored{0};
    std::atomic<bool> saved{false};
    std::thread worker([&] {
        std::mt19937 random{7};
        std::uniform_int_distribution<std::size_t> second{0, ORIGINALS - 1};
        for (std::size_t k = 0; !saved && k < 20 * ORIGINALS; ++k) {
            const std::size_t s = second(random);
            fed.add_lines({fmt::format("2024-03-05T{:02}:{:02}:{:02}.500000000Z late {}",
                                       10 + s / 3600, s / 60 % 60, s % 60, k)},
                          "pod-b", "side");
            ++stored;
        }
    });
    const std::string text = save(fed, SaveColumns{}, [&](std::size_t) {
        const std::size_t seen = stored;
        (void)test::eventually([&] { return stored > seen; }, std::chrono::seconds(5));
    });
    saved = true;
    worker.join();

    const std::vector<std::string> in_store = test::stored_texts(*fed.store);
    const auto written = lines_of(text);
    // In store order and each at most once: a subsequence of the store's
    // lines (whose messages are all different).
    std::size_t at = 0;
    std::size_t originals = 0;
    for (const std::string& line : written) {
        while (at < in_store.size() && in_store[at] != line) {
            ++at;
        }
        ASSERT_LT(at, in_store.size()) << "out of order or repeated: " << line;
        ++at;
        if (line.starts_with("line ")) {
            EXPECT_EQ(line, fmt::format("line {}", originals)) << "an original line went missing";
            ++originals;
        }
    }
    EXPECT_EQ(originals, ORIGINALS);
    EXPECT_GT(in_store.size(), ORIGINALS + 10) << "lines arrived during the save";
}

// Messages longer than the write buffer go to the file straight from the
// store: the text is the same as for short ones, columns and line feed
// included, and in store order.
TEST_F(SaveLogDataTest, LongMessagesAreWrittenWhole) {
    FedStore fed;
    const std::size_t sizes[] = {
        10, SAVE_WRITE_BUFFER_BYTES - 1, SAVE_WRITE_BUFFER_BYTES, 3 * SAVE_WRITE_BUFFER_BYTES + 5,
        1,  2 * SAVE_WRITE_BUFFER_BYTES};
    std::string expected;
    std::vector<std::string> received;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const std::string message(sizes[i], static_cast<char>('a' + i));
        received.push_back(fmt::format("2024-03-05T07:08:{:02}.000000000Z {}", i, message));
        expected += fmt::format("2024-03-05 07:08:{:02} UTC\tpod-a\tmain\t\t{}\n", i, message);
    }
    fed.add_lines(received);
    const std::string text = save(fed, SaveColumns{true, true, true});
    ASSERT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
}

// The descriptor is not handed to programs the process starts, and writes to
// it wait as usual (the open itself does not).
TEST_F(SaveLogDataTest, TheFileIsOpenedCloseOnExecWithBlockingWrites) {
    namespace fs = std::filesystem;
    auto file = SaveFile::create(path.string());
    ASSERT_TRUE(file) << file.error().message;
    std::optional<long> flags;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
        if (fs::read_symlink(fd.path(), ec) == fs::canonical(path)) {
            std::istringstream info(
                test::read_file("/proc/self/fdinfo/" + fd.path().filename().string()));
            for (std::string key; info >> key;) {
                if (key == "flags:") {
                    long value = 0;
                    info >> std::oct >> value;
                    flags = value;
                }
            }
        }
    }
    ASSERT_TRUE(flags) << "no descriptor names " << path;
    EXPECT_EQ(*flags & O_ACCMODE, O_WRONLY);
    EXPECT_NE(*flags & O_CLOEXEC, 0);
    EXPECT_EQ(*flags & O_NONBLOCK, 0);
}

} // namespace
} // namespace merovan
