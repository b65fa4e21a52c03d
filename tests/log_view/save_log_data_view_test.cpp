// What a click on "💾" leads to once a path is chosen (the dialog replaced by
// a chosen answer): no file on cancel, the file written by the save thread
// and nothing shown on success, an empty file without a stream, and an error
// toast for a file that cannot be created or a write that fails.
#include "fed_store.h"
#include "save_log_data_view.h"

#include "platform/logging/log.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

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
    // Polls like the tab does each frame until every save has reported.
    void wait_for_saves() {
        ASSERT_TRUE(test::eventually([&] {
            saver.poll(toasts);
            return saver.running() == 0;
        }));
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
    saver.save(fed.store, SaveColumns{});
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(saver.running(), 0u);
    saver.poll(toasts);
    EXPECT_TRUE(toasts.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(SaveLogDataViewTest, ASuccessfulSaveWritesTheFileAndShowsNothing) {
    fed.add_numbered(3);
    const auto path = dir.path() / "out.log";
    answer(path.string());
    saver.save(fed.store, SaveColumns{.show_pod = true});
    wait_for_saves();
    EXPECT_EQ(test::read_file(path), "pod-a\tline 0\npod-a\tline 1\npod-a\tline 2\n");
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(capture.count(Level::Info, "Done saving to file"), 1u);
}

TEST_F(SaveLogDataViewTest, WithoutAStreamTheFileStaysEmpty) {
    const auto path = dir.path() / "empty.log";
    test::write_file(path, "old text");
    answer(path.string());
    saver.save(nullptr, SaveColumns{true, true, true});
    EXPECT_EQ(saver.running(), 0u);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(test::read_file(path), "");
    saver.poll(toasts);
    EXPECT_TRUE(toasts.empty());
}

TEST_F(SaveLogDataViewTest, AFailedWriteRaisesOneErrorToast) {
    fed.add_numbered(250);
    answer("/dev/full");
    // The ended thread asks for a frame, so an idle window shows the toast.
    std::atomic<int> repaints{0};
    saver.repaint = [&] { ++repaints; };
    saver.save(fed.store, SaveColumns{true, true, true});
    ASSERT_TRUE(test::eventually([&] { return repaints.load() == 1; }));
    wait_for_saves();
    ASSERT_EQ(toasts.size(), 1u);
    const gui::Toast& toast = toasts.toasts().front().toast;
    EXPECT_EQ(toast.kind, gui::ToastKind::Error);
    EXPECT_EQ(toast.caption, "Failed to save to /dev/full: No space left on device");
    EXPECT_EQ(capture.count(Level::Error, "Failed to write data: No space left on device"), 1u);
    EXPECT_EQ(capture.count(Level::Info, "Done saving to file"), 0u);
    saver.poll(toasts);
    EXPECT_EQ(toasts.size(), 1u) << "reported once";
}

TEST_F(SaveLogDataViewTest, AFileThatCannotBeCreatedRaisesAnErrorToast) {
    fed.add_numbered(3);
    const std::string path = (dir.path() / "missing" / "out.log").string();
    answer(path);
    saver.save(fed.store, SaveColumns{});
    EXPECT_EQ(saver.running(), 0u) << "no thread";
    EXPECT_EQ(capture.count(Level::Error, "Failed to write file: No such file or directory"), 1u);
    EXPECT_FALSE(capture.has_prefix(Level::Info, "Saving "));
    saver.poll(toasts);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts.toasts().front().toast.caption,
              "Failed to save to " + path + ": No such file or directory");
}

TEST_F(SaveLogDataViewTest, TwoSavesRunIntoTwoFiles) {
    fed.add_numbered(400);
    const auto a = dir.path() / "a.log";
    const auto b = dir.path() / "b.log";
    answer(a.string());
    saver.save(fed.store, SaveColumns{});
    answer(b.string());
    saver.save(fed.store, SaveColumns{.show_container = true});
    wait_for_saves();
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(test::read_file(a).substr(0, 14), "line 0\nline 1\n");
    EXPECT_EQ(test::read_file(b).substr(0, 16), "main\t\tline 0\nmai");
    EXPECT_EQ(capture.count(Level::Info, "Done saving to file"), 2u);
}

} // namespace
} // namespace merovan
