// What a click on "💾" leads to once a path is chosen (the dialog replaced by
// a chosen answer): no file on cancel, the file written by the save thread
// and nothing shown on success, an empty file without a stream, an error
// toast for a file that cannot be created, for a path that is not a regular
// file (a named pipe is refused without waiting for a reader) and for a write
// that fails.
#include "tests/support/fed_store.h"
#include "views/log/save/save_log_data_view.h"

#include "platform/logging/log.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace merovan {
namespace {

using logging::Level;

class SaveLogDataViewTest : public ::testing::Test {
protected:
    void answer(std::optional<std::string> path) {
        saver.choose_path = [this, path] {
            ++asked;
            return path;
        };
    }
    // Waits until every save thread has ended, then takes in what they
    // posted, as the frame does.
    void wait_for_saves() {
        ASSERT_TRUE(test::eventually([&] { return saver.running() == 0; }));
        toasts.take_posted();
    }

    test::TempDir dir;
    test::FedStore fed;
    SaveLogDataView saver;
    gui::ToastList toasts;
    int asked = 0;
    logging::LogCapture capture;
};

TEST_F(SaveLogDataViewTest, CancelCreatesNoFile) {
    answer(std::nullopt);
    saver.save(fed.store, SaveColumns{}, toasts);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(saver.running(), 0u);
    toasts.take_posted();
    EXPECT_TRUE(toasts.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(SaveLogDataViewTest, ASuccessfulSaveWritesTheFileAndShowsNothing) {
    fed.add_numbered(3);
    const auto path = dir.path() / "out.log";
    answer(path.string());
    saver.save(fed.store, SaveColumns{.show_pod = true}, toasts);
    wait_for_saves();
    EXPECT_EQ(test::read_file(path), "pod-a\tline 0\npod-a\tline 1\npod-a\tline 2\n");
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(capture.count(Level::Info, "Done saving to file"), 1u);
}

TEST_F(SaveLogDataViewTest, WithoutAStreamTheFileStaysEmpty) {
    const auto path = dir.path() / "empty.log";
    test::write_file(path, "old text");
    answer(path.string());
    saver.save(nullptr, SaveColumns{true, true, true}, toasts);
    EXPECT_EQ(saver.running(), 0u);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(test::read_file(path), "");
    toasts.take_posted();
    EXPECT_TRUE(toasts.empty());
}

TEST_F(SaveLogDataViewTest, AFailedWriteRaisesOneErrorToast) {
    fed.add_numbered(250);
    const std::string path = (dir.path() / "full.log").string();
    answer(path);
    const test::FileSizeLimit full{0};
    // The ended thread posts the toast and asks for a frame, so an idle
    // window shows it.
    std::atomic<int> repaints{0};
    saver.repaint = [&] { ++repaints; };
    saver.save(fed.store, SaveColumns{true, true, true}, toasts);
    ASSERT_TRUE(test::eventually([&] { return repaints.load() == 1; }));
    wait_for_saves();
    ASSERT_EQ(toasts.size(), 1u);
    const gui::Toast& toast = toasts.toasts().front().toast;
    EXPECT_EQ(toast.kind, gui::ToastKind::Error);
    EXPECT_EQ(toast.caption, "Failed to save to " + path + ": File too large");
    EXPECT_EQ(capture.count(Level::Error, "Failed to write data: File too large"), 1u);
    EXPECT_EQ(capture.count(Level::Info, "Done saving to file"), 0u);
    toasts.take_posted();
    EXPECT_EQ(toasts.size(), 1u) << "reported once";
}

TEST_F(SaveLogDataViewTest, AFileThatCannotBeCreatedRaisesAnErrorToast) {
    fed.add_numbered(3);
    const std::string path = (dir.path() / "missing" / "out.log").string();
    answer(path);
    saver.save(fed.store, SaveColumns{}, toasts);
    EXPECT_EQ(saver.running(), 0u) << "no thread";
    EXPECT_EQ(capture.count(Level::Error, "Failed to write file: No such file or directory"), 1u);
    EXPECT_FALSE(capture.has_prefix(Level::Info, "Saving "));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts.toasts().front().toast.caption,
              "Failed to save to " + path + ": No such file or directory");
}

TEST_F(SaveLogDataViewTest, TwoSavesRunIntoTwoFiles) {
    fed.add_numbered(400);
    const auto a = dir.path() / "a.log";
    const auto b = dir.path() / "b.log";
    answer(a.string());
    saver.save(fed.store, SaveColumns{}, toasts);
    answer(b.string());
    saver.save(fed.store, SaveColumns{.show_container = true}, toasts);
    wait_for_saves();
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(test::read_file(a).substr(0, 14), "line 0\nline 1\n");
    EXPECT_EQ(test::read_file(b).substr(0, 16), "main\t\tline 0\nmai");
    EXPECT_EQ(capture.count(Level::Info, "Done saving to file"), 2u);
}

// Only a regular file (or a new one) is saved into. A named pipe is refused
// whether or not something reads it, and the call returns at once even when
// nothing does; an existing regular file is truncated and written.
TEST_F(SaveLogDataViewTest, OnlyRegularFilesAreSavedInto) {
    using namespace std::chrono_literals;
    fed.add_numbered(2);
    const auto fifo = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = dir.path() / "folder";
    std::filesystem::create_directory(folder);
    const auto existing = dir.path() / "existing.log";

    struct Case {
        const char* name;
        std::filesystem::path path;
        bool fifo_reader;
        const char* error; // null: the save writes the file
    };
    const Case cases[] = {
        {"named pipe without reader", fifo, false, "Not a regular file"},
        {"named pipe with a reader", fifo, true, "Not a regular file"},
        {"folder", folder, false, "Is a directory"},
        {"device", "/dev/null", false, "Not a regular file"},
        {"regular file", existing, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        const std::string record = std::string("Failed to write file: ") + (c.error ? c.error : "");
        const std::size_t records_before = capture.count(Level::Error, record);
        test::write_file(existing, std::string(5000, 'x'));
        const int reader =
            c.fifo_reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        ASSERT_EQ(c.fifo_reader, reader >= 0);

        answer(c.path.string());
        std::atomic<bool> returned{false};
        std::thread ui([&] {
            saver.save(fed.store, SaveColumns{}, toasts);
            returned = true;
        });
        const bool in_time = test::eventually([&] { return returned.load(); }, 10s);
        if (!in_time) {
            // It waits for a reader of the pipe: give it one so that it ends.
            ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        }
        ui.join();
        EXPECT_TRUE(in_time) << "the save waited";

        if (c.error != nullptr) {
            EXPECT_EQ(saver.running(), 0u) << "no thread";
            EXPECT_EQ(capture.count(Level::Error, record), records_before + 1);
            EXPECT_FALSE(capture.has_prefix(Level::Info, "Saving ")) << "no save began";
            ASSERT_EQ(toasts.size(), 1u);
            EXPECT_EQ(toasts.toasts().front().toast.caption,
                      "Failed to save to " + c.path.string() + ": " + c.error);
        } else {
            wait_for_saves();
            EXPECT_TRUE(toasts.empty());
            EXPECT_EQ(test::read_file(existing), "line 0\nline 1\n");
        }
        if (reader >= 0) {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing was written into the pipe";
            ::close(reader);
        }
    }
}

} // namespace
} // namespace merovan
