// A save that fails tells the user even when its tab is not drawn any more:
// Velmar's real frame step, built by the real app creator, with two log tabs
// in one pane. The save thread of the first tab is held at the store's lock
// until its tab is behind the other one or closed; then its write fails (a
// file size limit) and the frame shows the error toast without further input.

#include "main/app_creator.h"
#include "main/log_main_view.h"
#include "main/velmar.h"
#include "tests/support/fed_store.h"
#include "views/log/log_view.h"

#include "platform/gui/testing/headless_frame.h"
#include "platform/logging/log.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace merovan {
namespace {

using namespace std::chrono_literals;

class SaveToastFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(velmar);
        // Tab a's three lines, stored through the writer the test holds.
        const auto source = std::make_shared<const LineSource>(LineSource{"pod-a", "main"});
        std::vector<const LogData*> lines;
        for (std::int64_t i = 0; i < 3; ++i) {
            lines.push_back(&writer.arena().make_line(source, i, true, "a line", nullptr));
        }
        writer.insert(lines);
        fed.add_numbered(3);

        pane = find_node_by_type(tree(), ViewType::LogsPlaceholder)->first;
        tree().set_focused_node(pane);
        tree().add_to_focused_pane(make_tab("tab a", LogSource{store, fed.svc}));
        tree().add_to_focused_pane(make_tab("tab b", fed.source()));
        ctx().open_log_views = 2;
        tab_a().saver.repaint = h.ctx().repaint_fn();
        tab_a().saver.choose_path = [this] {
            // The save thread starts after this: it waits at the store's lock.
            holder = std::thread([this] {
                writer.with_write_lock([this] {
                    held = true;
                    while (!release) {
                        std::this_thread::sleep_for(1ms);
                    }
                });
            });
            EXPECT_TRUE(test::eventually([this] { return held.load(); }));
            return std::optional<std::string>{path};
        };
        tree().set_active_tab(pane, A);

        // The first frames, then no notification (the missing kubeconfig
        // raises one).
        h.frames(3, [&] { velmar->frame_step(h.ctx()); });
        ctx().toasts.clear();
    }

    void TearDown() override {
        release = true;
        if (holder.joinable()) {
            holder.join();
        }
    }

    std::unique_ptr<AppView> make_tab(const char* title, LogSource source) {
        auto tab = std::make_unique<LogView>(ctx().next_id(), ctx().subscribe_updates());
        tab->title_text = title;
        tab->attach(std::move(source));
        return tab;
    }

    void frame() {
        h.frame([&] { velmar->frame_step(h.ctx()); });
    }

    // Clicks "💾" of tab a and draws frames until its save has started.
    void start_save() {
        const gui::test::DrawnText* save = h.find_text("💾");
        ASSERT_NE(save, nullptr) << h.all_text();
        h.click(save->center());
        for (int i = 0; i < 10 && !held; ++i) {
            frame();
        }
        ASSERT_TRUE(held) << "no save started";
    }

    // Lets the save thread go on, waits for its failed write and then draws
    // only the frames the window's loop would draw. The toast shows.
    void fail_and_expect_toast() {
        frame(); // tab b is drawn; nothing waits for the held store
        EXPECT_TRUE(h.has_text("line 0")) << h.all_text();
        EXPECT_FALSE(h.has_text("a line")) << "tab a is not drawn";
        EXPECT_TRUE(ctx().toasts.empty());
        release = true;
        holder.join();
        ASSERT_TRUE(test::eventually([&] {
            return capture.count(logging::Level::Error, "Failed to write data: File too large") ==
                   1;
        }));
        h.run_loop([&] { return velmar->frame_step(h.ctx()); }, 30, test::WAIT);
        ASSERT_EQ(ctx().toasts.size(), 1u);
        EXPECT_EQ(ctx().toasts.toasts().front().toast.caption,
                  "Failed to save to " + path + ": File too large");
        EXPECT_NE(h.find_text_containing("Failed to save to"), nullptr) << h.all_text();
    }

    AppCtx& ctx() { return velmar->app_ctx(); }
    DockTabs& tree() { return velmar->log_main_view().tree(); }
    LogView& tab(gui::TabIndex i) { return dynamic_cast<LogView&>(*tree()[pane].tabs.at(i)); }
    LogView& tab_a() { return tab(A); }

    // Behind the "Logs" placeholder, which the pane keeps first.
    static constexpr gui::TabIndex A = 1;
    static constexpr gui::TabIndex B = 2;

    // No cluster here: the Context tab finds no kubeconfig, and there is no
    // version check.
    test::TempDir dir;
    test::ScopedEnv kubeconfig{"KUBECONFIG", (dir.path() / "no-kubeconfig").string()};
    test::ScopedEnv no_update_check{"MEROVAN_UPDATE_URL", ""};
    gui::test::HeadlessFrame h{ImVec2(1280.0f, 800.0f)};
    std::unique_ptr<Velmar> velmar = [this] {
        auto made = create_velmar(h.ctx(), std::nullopt, [] {});
        EXPECT_TRUE(made) << (made ? "" : made.error().message);
        return made ? std::move(made.value()) : nullptr;
    }();
    logging::LogCapture capture;

    std::shared_ptr<LogStore> store = std::make_shared<LogStore>();
    LogStore::Writer writer = store->writer();
    test::FedStore fed; // tab b's lines; the search service of both tabs
    gui::NodeIndex pane = 0;
    std::string path = (dir.path() / "saved.log").string();
    std::thread holder;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
};

TEST_F(SaveToastFrames, ATabBehindAnotherTabOfItsPaneShowsItsFailedSave) {
    const test::FileSizeLimit full{0};
    start_save();
    tree().set_active_tab(pane, B);
    fail_and_expect_toast();
}

TEST_F(SaveToastFrames, AClosedTabShowsItsFailedSave) {
    const test::FileSizeLimit full{0};
    start_save();
    TabViewer viewer(ctx());
    ASSERT_TRUE(viewer.on_close(tab_a()));
    ASSERT_TRUE(tree().remove_tab(pane, A)); // the tab and its saver are gone
    tree().set_active_tab(pane, B - 1);
    fail_and_expect_toast();
}

} // namespace
} // namespace merovan
