// The log end to end: init, records through the filter and the writer thread
// into real files in a temporary directory, day switch, shutdown.
#include "platform/logging/log.h"
#include "platform/logging/setup.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// A value that counts how often it was formatted.
struct Counted {
    // Incremented by the formatter below each time a Counted is rendered; a test resets it to zero
    // before counting.
    static inline std::atomic<int> formatted{0};
};

} // namespace

// Formatting a Counted bumps the counter and then prints fixed text through the string_view
// formatter, so a test can tell whether a record's arguments were formatted at all.
template <>
struct fmt::formatter<Counted> : fmt::formatter<std::string_view> {
    auto format(const Counted&, fmt::format_context& ctx) const {
        ++Counted::formatted;
        return fmt::formatter<std::string_view>::format("counted", ctx);
    }
};

namespace merovan::logging {
namespace {

using test::eventually;
using test::read_file;
using test::TempDir;

// Counts newline characters. Each record ends in exactly one newline, so this is the number of
// records, and an empty string gives zero.
std::size_t count_lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A clock the test sets; shared so a writer that outlives the test is safe.
struct ManualClock {
    // Kept as a raw tick count in an atomic, so the test thread can move time while the writer
    // thread reads it.
    std::atomic<system_clock::rep> now;
    explicit ManualClock(system_clock::time_point t) : now(t.time_since_epoch().count()) {}
    void set(system_clock::time_point t) { now = t.time_since_epoch().count(); }
    // The returned clock captures the shared_ptr by value, so the ManualClock lives as long as any
    // config or writer still holding the clock.
    static LogConfig::Clock of(const std::shared_ptr<ManualClock>& c) {
        return [c] { return system_clock::time_point{system_clock::duration{c->now.load()}}; };
    }
};

// The extra 5 microseconds show up as .000005 in the timestamp, which checks the microsecond
// field.
const system_clock::time_point MAY_1 = sys_days{year{2024} / May / 1} + 9h + 30min + 5us;

// Turns a failed init into an exception, so the test stops at once instead of logging into
// nothing.
LogWriter start(LogConfig config) {
    auto writer = init(std::move(config));
    if (!writer) {
        throw std::runtime_error(writer.error().message);
    }
    return std::move(writer).value();
}

// Each test writes under <dir>/logs with its own filter and a fixed manual clock. The file names
// are therefore known in advance: the program prefix plus the clock's UTC date.
LogConfig config_in(const TempDir& dir, std::optional<std::string> filter,
                    system_clock::time_point time = MAY_1) {
    LogConfig config;
    config.logs_dir = dir.path() / "logs";
    config.filter = std::move(filter);
    config.clock = ManualClock::of(std::make_shared<ManualClock>(time));
    return config;
}

// The target string is what filter directives match, so these three loggers exercise exact, child
// and parent targets.
const Logger kube{"merovan::kube_svc"};
const Logger app{"merovan"};
const Logger config_log{"merovan::config"};

// With no filter only errors reach the file. The line is a dimmed timestamp, a red ERROR, thread
// number 01 for the test's main thread, then the dimmed target and colon and finally the message.
TEST(LogFile, DefaultFilterWritesErrorRecordsOnlyInTheExactLayout) {
    const TempDir dir;
    auto writer = start(config_in(dir, std::nullopt));
    kube.info("Starting log stream");
    kube.error("Failed to load namespaces: {}", "forbidden");
    writer.shutdown();

    EXPECT_EQ(read_file(dir.path() / "logs" / "merovan.log.2024-05-01"),
              "\x1b[2m2024-05-01T09:30:00.000005Z\x1b[0m \x1b[31mERROR\x1b[0m ThreadId(01) "
              "\x1b[2mmerovan::kube_svc\x1b[0m\x1b[2m:\x1b[0m Failed to load namespaces: "
              "forbidden\n");
}

TEST(LogFile, TargetDirectiveAdmitsThatTargetOnly) {
    const TempDir dir;
    auto writer = start(config_in(dir, "merovan::kube_svc=info"));
    kube.info("Loading pods");
    kube.debug("too detailed");
    config_log.info("not this target");
    app.error("nor this one");
    writer.shutdown();

    const auto text = read_file(dir.path() / "logs" / "merovan.log.2024-05-01");
    // Three of the four records are rejected: the debug one by level and the other two by target.
    EXPECT_EQ(count_lines(text), 1U);
    EXPECT_NE(text.find(" INFO\x1b[0m ThreadId(01) \x1b[2mmerovan::kube_svc"), std::string::npos);
    EXPECT_NE(text.find("Loading pods\n"), std::string::npos);
}

// Records below the filter's level must be dropped before their arguments are formatted. Only the
// error record passes the default filter, so the count goes from 0 to 1.
TEST(LogFile, RejectedRecordsAreNeverFormatted) {
    const TempDir dir;
    auto writer = start(config_in(dir, std::nullopt));
    Counted::formatted = 0;
    kube.info("{}", Counted{});
    kube.trace("{}", Counted{});
    EXPECT_EQ(Counted::formatted.load(), 0);
    kube.error("{}", Counted{});
    EXPECT_EQ(Counted::formatted.load(), 1);
}

// A live LogCapture receives every record regardless of level, while the file still gets only what
// the Error-only default admits. The debug record is therefore captured but not written.
TEST(LogFile, CaptureSeesEveryRecordWhileTheFileKeepsTheFilter) {
    const TempDir dir;
    auto writer = start(config_in(dir, std::nullopt));
    {
        const LogCapture capture;
        kube.debug("Changed GUI scale to {}", 1.3);
        kube.error("Failed to run: {}", "no display");
        EXPECT_EQ(capture.count(Level::Debug, "Changed GUI scale to 1.3"), 1U);
        EXPECT_TRUE(capture.has_prefix(Level::Error, "Failed to run: "));
        EXPECT_EQ(capture.records().front().target, "merovan::kube_svc");
    }
    // Once the capture is destroyed, enabled answers from the file filter alone again, and that
    // filter rejects debug.
    EXPECT_FALSE(enabled(Level::Debug, "merovan::kube_svc")); // capture gone
    writer.shutdown();
    const auto text = read_file(dir.path() / "logs" / "merovan.log.2024-05-01");
    EXPECT_EQ(count_lines(text), 1U);
    EXPECT_NE(text.find("Failed to run: no display"), std::string::npos);
}

// The clock starts 100 ms before midnight UTC. With local time 14 hours ahead, a file named by
// local date would already carry the next day.
TEST(LogFile, SwitchesToANewFileAtTheUtcDayBoundary) {
    // Local time 14 hours ahead of UTC: the dates must still be UTC dates.
    ASSERT_EQ(::setenv("TZ", "XYZ-14", 1), 0);
    ::tzset();
    const TempDir dir;
    auto clock =
        std::make_shared<ManualClock>(sys_days{year{2024} / May / 1} + 23h + 59min + 59s + 900ms);
    auto config = config_in(dir, "info");
    config.clock = ManualClock::of(clock);
    auto writer = start(std::move(config));
    const auto old_file = dir.path() / "logs" / "merovan.log.2024-05-01";
    const auto new_file = dir.path() / "logs" / "merovan.log.2024-05-02";

    app.info("before midnight");
    // The writer reads the clock when it writes, so the test waits for the first record to reach
    // the old file before moving time past midnight.
    ASSERT_TRUE(eventually([&] { return count_lines(read_file(old_file)) == 1; }));
    clock->set(sys_days{year{2024} / May / 2} + 1s);
    app.info("after midnight");
    writer.shutdown();

    EXPECT_NE(read_file(old_file).find("before midnight"), std::string::npos);
    EXPECT_EQ(count_lines(read_file(old_file)), 1U);
    const auto later = read_file(new_file);
    EXPECT_EQ(count_lines(later), 1U);
    EXPECT_NE(later.find("2024-05-02T00:00:01.000000Z"), std::string::npos);
    EXPECT_NE(later.find("after midnight"), std::string::npos);
}

// A folder already has the next day's file name, so the switch fails. The writer then reports one
// notice, keeps appending to the previous day's file, and succeeds at the following day boundary.
TEST(LogFile, AFailedDaySwitchKeepsTheOldFileUntilTheNextBoundary) {
    const TempDir dir;
    auto clock = std::make_shared<ManualClock>(MAY_1);
    std::mutex mutex;
    std::vector<std::string> notices;
    auto config = config_in(dir, "info");
    config.clock = ManualClock::of(clock);
    // Notices arrive from the writer thread, hence the mutex around the vector here and where it
    // is read.
    config.notice = [&](const std::string& text) {
        const std::lock_guard lock(mutex);
        notices.push_back(text);
    };
    auto writer = start(std::move(config));
    const auto logs = dir.path() / "logs";
    fs::create_directory(logs / "merovan.log.2024-05-02"); // a folder where the file would go

    app.info("first day");
    clock->set(sys_days{year{2024} / May / 2} + 10h);
    app.info("second day");
    // Both the first- and second-day records must land in the old file, which shows the failed
    // switch kept that file open.
    ASSERT_TRUE(
        eventually([&] { return count_lines(read_file(logs / "merovan.log.2024-05-01")) == 2; }));
    clock->set(sys_days{year{2024} / May / 3} + 10h);
    app.info("third day");
    writer.shutdown();

    {
        const std::lock_guard lock(mutex);
        ASSERT_EQ(notices.size(), 1U);
        EXPECT_TRUE(notices[0].starts_with("Couldn't create writer for logs: ")) << notices[0];
    }
    EXPECT_NE(read_file(logs / "merovan.log.2024-05-01").find("second day"), std::string::npos);
    EXPECT_NE(read_file(logs / "merovan.log.2024-05-03").find("third day"), std::string::npos);
}

// A clock that holds the writer thread (any thread but the test's) while
// closed, so the queue fills up.
struct GateClock {
    // mutex guards open and writer_waiting, and cv wakes the parked writer when release sets open.
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    bool writer_waiting = false;
    // Taken when the gate is built, on the test thread. That thread passes through the clock
    // without waiting, so only the writer thread is ever parked.
    std::thread::id test_thread = std::this_thread::get_id();

    static LogConfig::Clock of(const std::shared_ptr<GateClock>& g) {
        return [g] {
            // A non-test thread marks itself as waiting and then blocks until release. Meanwhile
            // the record it took stays unwritten and the queue behind it fills.
            if (std::this_thread::get_id() != g->test_thread) {
                std::unique_lock lock(g->mutex);
                g->writer_waiting = true;
                g->cv.wait(lock, [&] { return g->open; });
            }
            return MAY_1;
        };
    }
    void release() {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        cv.notify_all();
    }
    bool writer_held() {
        const std::lock_guard lock(mutex);
        return writer_waiting;
    }
};

// With capacity 4 and the writer parked on record 0, records 1 to 4 fill the queue and records 5
// to 20 are dropped at once. The file therefore ends with 5 lines: record 4 is present and record
// 5 is absent.
TEST(LogFile, AFullQueueDropsRecordsWithoutBlockingTheWriters) {
    const TempDir dir;
    auto gate = std::make_shared<GateClock>();
    auto config = config_in(dir, "info");
    config.clock = GateClock::of(gate);
    config.queue_capacity = 4;
    auto writer = start(std::move(config));

    app.info("record 0");
    // Waiting until the writer holds record 0 empties the queue before the burst, so exactly four
    // later records fit.
    ASSERT_TRUE(eventually([&] { return gate->writer_held(); })); // taken, being written
    for (int i = 1; i <= 20; ++i) {
        app.info("record {}", i); // 4 fit, the rest are dropped at once
    }
    gate->release();
    writer.shutdown();

    const auto text = read_file(dir.path() / "logs" / "merovan.log.2024-05-01");
    EXPECT_EQ(count_lines(text), 5U);
    EXPECT_NE(text.find("record 4\n"), std::string::npos);
    EXPECT_EQ(text.find("record 5\n"), std::string::npos);
}

// With capacity 2, the two records queued behind the held one leave no room for the stop request.
// Shutdown gives up, prints one line to stdout and turns logging off, yet the released writer
// still writes all three records.
TEST(LogFile, ShutdownGivesUpWhenTheStopRequestFindsNoRoom) {
    const TempDir dir;
    auto gate = std::make_shared<GateClock>();
    auto config = config_in(dir, "info");
    config.clock = GateClock::of(gate);
    config.queue_capacity = 2;
    auto writer = start(std::move(config));
    app.info("held");
    ASSERT_TRUE(eventually([&] { return gate->writer_held(); }));
    app.info("queued 1");
    app.info("queued 2");

    ::testing::internal::CaptureStdout();
    writer.shutdown(); // returns after its 100 ms wait for room
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Failed to send shutdown signal to logging worker. Error: Shutdown\n");
    // After the failed shutdown nothing is enabled, so any later record is discarded, even at
    // Error.
    EXPECT_FALSE(enabled(Level::Error, "merovan"));

    // The abandoned writer still finishes what was queued, then ends.
    gate->release();
    const auto file = dir.path() / "logs" / "merovan.log.2024-05-01";
    EXPECT_TRUE(eventually([&] { return count_lines(read_file(file)) == 3; }));
}

// Four threads each log 500 records before shutdown, and all 4 × 500 = 2000 lines must be written.
// None carries ThreadId(01), because the main thread's only record comes after shutdown.
TEST(LogFile, ShutdownWaitsForEveryQueuedRecordFromEveryThread) {
    const TempDir dir;
    auto writer = start(config_in(dir, "info"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                app.info("thread {} record {}", t, i);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    writer.shutdown();
    app.error("after shutdown"); // discarded

    const auto text = read_file(dir.path() / "logs" / "merovan.log.2024-05-01");
    EXPECT_EQ(count_lines(text), 2000U);
    EXPECT_EQ(text.find("ThreadId(01)"), std::string::npos); // none from the main thread
    EXPECT_EQ(text.find("after shutdown"), std::string::npos);
}

// A regular file stands where a parent folder must go, so creating the logs folder fails. init
// returns an error with a message and installs no logger.
TEST(LogFile, InitFailsWhenTheLogsFolderCannotBeCreated) {
    const TempDir dir;
    std::ofstream(dir.path() / "not-a-folder") << "x";
    LogConfig config = config_in(dir, "info");
    config.logs_dir = dir.path() / "not-a-folder" / "logs";
    const auto writer = init(std::move(config));
    ASSERT_FALSE(writer.ok());
    EXPECT_FALSE(writer.error().message.empty());
    EXPECT_FALSE(enabled(Level::Error, "merovan")); // nothing installed: records are discarded
}

// init() without a config takes HOME, XDG_DATA_HOME and MEROVAN_LOG from the environment. With
// MEROVAN_LOG unset the Error-only default applies, so each of the two runs adds one error line
// and the second appends after the first.
TEST(LogFile, ProgramSetupUsesTheDataDirCreatesTheFolderAndAppends) {
    const TempDir dir;
    ASSERT_EQ(::setenv("HOME", (dir.path() / "home").c_str(), 1), 0);
    ASSERT_EQ(::setenv("XDG_DATA_HOME", (dir.path() / "xdg").c_str(), 1), 0);
    ASSERT_EQ(::unsetenv("MEROVAN_LOG"), 0);
    const auto logs = dir.path() / "xdg" / "merovan" / "logs";

    for (const char* run : {"first run", "second run"}) {
        auto writer = init();
        ASSERT_TRUE(writer.ok()) << writer.error().message;
        app.info("info is filtered out");
        app.error("{}", run);
        writer->shutdown();
    }

    ASSERT_TRUE(fs::is_directory(logs));
    std::vector<fs::path> files(fs::directory_iterator{logs}, fs::directory_iterator{});
    ASSERT_GE(files.size(), 1U); // two when the runs straddled midnight UTC
    std::string all;
    for (const auto& f : files) {
        EXPECT_TRUE(f.filename().string().starts_with("merovan.log.20")) << f;
        // File names are the program prefix plus a ten-character date, so every name must be as
        // long as the sample.
        EXPECT_EQ(f.filename().string().size(), std::string_view{"merovan.log.2024-05-01"}.size());
        all += read_file(f);
    }
    EXPECT_EQ(count_lines(all), 2U);
    EXPECT_LT(all.find("first run"), all.find("second run"));
    EXPECT_EQ(all.find("info is filtered out"), std::string::npos);

    // A relative XDG_DATA_HOME is ignored in favour of HOME.
    ASSERT_EQ(::setenv("XDG_DATA_HOME", "relative/xdg", 1), 0);
    // Re-initialising with a relative XDG value must create the logs folder under HOME's
    // .local/share instead.
    auto writer = init();
    ASSERT_TRUE(writer.ok());
    writer->shutdown();
    EXPECT_TRUE(fs::is_directory(dir.path() / "home" / ".local" / "share" / "merovan" / "logs"));
}

} // namespace
} // namespace merovan::logging
