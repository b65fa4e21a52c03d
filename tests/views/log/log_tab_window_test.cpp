// Runs under xvfb-run: a log tab in a real window, streaming the demo
// scenario from the fake API server (two pods, four containers, the default
// "Errors" search and a typed one), with the pod, container and timestamp
// columns shown; and the same tab with the findings window of the typed
// search and a "Log Details" window open; and with the timeline shown (the
// typed search "warn" stacked on "Errors") and its highest bar hovered.
// Leaves screenshots in the build tree to look at.
#include "app_ctx.h"
#include "kube_svc/lists/kube_svc.h"
#include "main/app_creator.h"
#include "main/style.h"
#include "views/log/log_view.h"
#include "views/log/timeline_view.h"

#include "platform/gui/app.h"
#include "platform/gui/screenshot.h"
#include "platform/gui/testing/headless_frame.h"
#include "tests/support/fake_apiserver.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace merovan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string expanded_demo_scenario(const fs::path& dir) {
    const fs::path out = dir / "scenario.json";
    const std::string command = std::string("python3 ") + MEROVAN_SOURCE_DIR +
                                "/scripts/demo/demo_files.py scenario " + MEROVAN_SOURCE_DIR +
                                "/scripts/demo/scenario.json " + out.string();
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    return test::read_file(out);
}

class LogTabShot final : public gui::App {
public:
    LogTabShot(gui::CreationContext& cc, std::optional<gui::Image>& out, bool windows = false,
               bool timeline = false)
        : out_(out), windows_(windows), timeline_(timeline), repaint_(cc.repaint),
          ctx_(SharedConfig{default_config()}, std::move(KubeSvc::create().value())) {
        cc.ctx.set_fonts(app_font_definitions());
        apply_theme(cc.ctx, Theme::Light);
        pods_ = ctx_.kube_svc->get_pods("demo", {NamespaceData{"shop", "shop", true, false}});
    }

    void update(gui::Context& ctx, gui::Frame& frame) override {
        ++frames_;
        if (!view_) {
            if (const PodList* listed = pods_.poll(); listed && listed->ok()) {
                std::vector<PodData> pods;
                for (const PodData& pod : listed->value()) {
                    if (pod.name.starts_with("storefront") || pod.name.starts_with("cart-api")) {
                        pods.push_back(pod);
                    }
                }
                view_ = std::make_unique<LogView>(ctx_.next_id(), ctx_.subscribe_updates());
                view_->load_logs(*ctx_.kube_svc, LoadPodsData{10800, pods, "demo", false},
                                 default_searches(*ctx_.config.borrow()), repaint_);
                for (LogColumn c : {LogColumn::Pod, LogColumn::Container, LogColumn::Timestamp}) {
                    LogView::show_column(view_->hidden_columns, c, true);
                }
                view_->show_pod = view_->show_container = view_->show_timestamp = true;
                view_->show_timeline = timeline_;
                started_ = std::chrono::steady_clock::now();
            }
        }
        gui::test::draw_filling_display("log tab", [&] {
            if (view_) {
                view_->show(ctx_);
            }
            if (timeline_ && view_ && searched_ &&
                std::chrono::steady_clock::now() - started_ > 7s) {
                hover_highest_bar(ctx);
            }
        });

        if (view_ && !searched_ && view_->get_row_count() > 100) {
            // A typed search, as the search field would start it.
            // The timeline stacks it on "Errors": a word that lines of every
            // minute hold.
            const char* word = timeline_ ? "warn" : "timeout";
            searched_ = view_->source->search_svc
                            ->search(std::nullopt, word, std::string("(?i)") + word, std::nullopt)
                            .ok();
        }
        if (windows_ && view_ && searched_ && std::chrono::steady_clock::now() - started_ > 6s) {
            open_windows();
        }
        const bool settled = view_ && searched_ && std::chrono::steady_clock::now() - started_ > 8s;
        capture_ = settled && !out_;
        if (out_ || frames_ > 3000) {
            frame.close();
        }
        ctx.request_repaint();
    }

    void post_rendering(int w, int h) override {
        if (capture_) {
            out_ = gui::read_framebuffer(w, h);
        }
    }

private:
    // Puts the pointer on the middle of the topmost part of the highest stack
    // of the timeline, once, so that its hover text shows.
    void hover_highest_bar(gui::Context& ctx) {
        if (hovered_) {
            return;
        }
        ImGui::PushID(static_cast<int>(view_->number));
        const gui::PlotPlacement plot = gui::plot_placement("Timeline");
        ImGui::PopID();
        const auto state = view_->source->search_svc->read();
        const std::vector<gui::BarChart> charts = timeline_view::build_charts(*state);
        if (charts.size() < 2 || plot.max.x <= plot.min.x) {
            return;
        }
        const gui::Bar* best = nullptr;
        for (const gui::Bar& bar : charts.back().bars()) {
            if (!best || bar.top() > best->top()) {
                best = &bar;
            }
        }
        const gui::PlotBounds& b = plot.bounds;
        const double fx = (best->argument - b.x0) / (b.x1 - b.x0);
        const double fy = (best->base + best->value * 0.5 - b.y0) / (b.y1 - b.y0);
        ctx.input_queue().push(
            gui::MouseMoveEvent{plot.min.x + static_cast<float>(fx) * (plot.max.x - plot.min.x),
                                plot.max.y - static_cast<float>(fy) * (plot.max.y - plot.min.y)});
        hovered_ = true;
    }

    // The "Errors" findings window at the top right and "Log Details"
    // on the 20th stored line at the bottom left, as a user would open them.
    void open_windows() {
        if (!opened_) {
            const auto state = view_->source->search_svc->read();
            for (const SearchPtr& search : state->searches()) {
                if (search->name() == "Errors" && state->results(*search) != nullptr) {
                    findings_id_ = "###" + WndState::for_search(*search).id;
                    view_->findings.select(search->id);
                    opened_ = true;
                }
            }
            if (opened_) {
                view_->detail.position = WindowPlacement{ImVec2(900, 340), ImVec2(16, 444)};
                view_->findings.jump =
                    JumpToLine{JumpKind::OpenDetails, view_->source->store->read().at(20).id()};
            }
        } else if (!placed_ && ImGui::FindWindowByName(findings_id_.c_str()) != nullptr) {
            ImGui::SetWindowPos(findings_id_.c_str(), ImVec2(684, 36));
            placed_ = true;
        }
    }

    std::optional<gui::Image>& out_;
    bool windows_ = false;
    bool timeline_ = false;
    bool hovered_ = false;
    bool opened_ = false;
    bool placed_ = false;
    std::string findings_id_;
    std::function<void()> repaint_;
    AppCtx ctx_;
    async::Promise<PodList> pods_;
    std::unique_ptr<LogView> view_;
    std::chrono::steady_clock::time_point started_;
    bool searched_ = false;
    bool capture_ = false;
    int frames_ = 0;
};

// Streams the demo scenario into a log tab in a real 1600 x 800 window and
// keeps a screenshot of it as `png` in the build tree (`windows`: with a
// findings and a "Log Details" window, `timeline`: with the timeline).
void shoot_demo(bool windows, bool timeline, const char* png) {
    test::TempDir dir;
    const std::string scenario = expanded_demo_scenario(dir.path());
    ASSERT_FALSE(scenario.empty());
    test::FakeApiServer server(scenario);
    test::KubeconfigOptions kube;
    kube.context = "demo";
    test::ScopedEnv kubeconfig("KUBECONFIG", server.write_kubeconfig(kube).string());

    std::optional<gui::Image> shot;
    gui::WindowOptions options;
    options.initial_width = 1600;
    options.initial_height = 800;
    options.storage_dir = dir.path() / "storage";
    const auto result =
        gui::run_app(options, [&](gui::CreationContext& cc) -> Result<std::unique_ptr<gui::App>> {
            return std::unique_ptr<gui::App>(
                std::make_unique<LogTabShot>(cc, shot, windows, timeline));
        });
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_TRUE(shot.has_value());
    EXPECT_GT(shot->distinct_colors(), 20u);
    const fs::path shots = MEROVAN_SCREENSHOT_DIR;
    fs::create_directories(shots);
    EXPECT_TRUE(shot->write_png(shots / png));
}

TEST(LogTabWindow, StreamsTheDemoIntoALogTab) {
    shoot_demo(false, false, "log-tab-demo.png");
}

TEST(LogTabWindow, FindingsAndDetailsWindowsOverTheDemo) {
    shoot_demo(true, false, "findings-and-details-demo.png");
}

TEST(LogTabWindow, TimelineOverTheDemoWithTwoSearches) {
    shoot_demo(false, true, "timeline-demo.png");
}

// Two containers with long names and a few lines each, then nothing more.
constexpr const char* QUIET_SCENARIO = R"({
  "pods": [{"name": "storefront-web-7d9f8b6c5d-x2k4q-with-a-long-name", "namespace": "default",
            "containers": ["istio-proxy-sidecar-with-a-long-name", "app"],
            "logs": {
              "istio-proxy-sidecar-with-a-long-name": {"lines": [
                  {"text": "proxy ready", "ago": 40}, {"text": "upstream reset", "ago": 20}]},
              "app": {"lines": [{"text": "GET /cart 200", "ago": 30},
                                {"text": "GET /checkout 500 error", "ago": 10}]}}}]
})";

// A log tab with every column shown in a narrow window; counts its frames
// and closes when told.
class NarrowTab final : public gui::App {
public:
    NarrowTab(gui::CreationContext& cc, std::atomic<int>& frames, std::atomic<std::size_t>& rows,
              std::atomic<bool>& quit, std::function<void()>& repaint)
        : frames_(frames), rows_(rows), quit_(quit), repaint_(cc.repaint),
          ctx_(SharedConfig{default_config()}, std::move(KubeSvc::create().value())) {
        repaint = cc.repaint;
        cc.ctx.set_fonts(app_font_definitions());
        apply_theme(cc.ctx, Theme::Light);
        pods_ = ctx_.kube_svc->get_pods("fake", {NamespaceData{"default", "default", true, false}});
    }

    void update(gui::Context& ctx, gui::Frame& frame) override {
        ++frames_;
        if (!view_) {
            if (const PodList* listed = pods_.poll(); listed && listed->ok()) {
                view_ = std::make_unique<LogView>(ctx_.next_id(), ctx_.subscribe_updates());
                view_->load_logs(*ctx_.kube_svc, LoadPodsData{1800, listed->value(), "fake", false},
                                 default_searches(*ctx_.config.borrow()), repaint_);
                for (LogColumn c : {LogColumn::Pod, LogColumn::Container, LogColumn::Timestamp,
                                    LogColumn::Actions}) {
                    LogView::show_column(view_->hidden_columns, c, true);
                }
                view_->show_pod = view_->show_container = view_->show_timestamp = true;
            } else {
                ctx.request_repaint(); // the pod list is on its way
            }
        }
        gui::test::draw_filling_display("log tab", [&] {
            if (view_) {
                view_->show(ctx_);
                rows_ = view_->get_row_count();
            }
        });
        if (quit_) {
            frame.close();
        }
    }

private:
    std::atomic<int>& frames_;
    std::atomic<std::size_t>& rows_;
    std::atomic<bool>& quit_;
    std::function<void()> repaint_;
    AppCtx ctx_;
    async::Promise<PodList> pods_;
    std::unique_ptr<LogView> view_;
};

TEST(LogTabWindow, ANarrowTabWithEveryColumnDrawsNoFrameWhileIdle) {
    test::TempDir dir;
    test::FakeApiServer server(QUIET_SCENARIO);
    test::ScopedEnv kubeconfig("KUBECONFIG", server.write_kubeconfig().string());

    std::atomic<int> frames{0};
    std::atomic<std::size_t> rows{0};
    std::atomic<bool> quit{false};
    std::function<void()> repaint;
    int idle_frames = -1;
    std::thread watcher([&] {
        (void)test::eventually([&] { return rows >= 4; }, 90s);
        if (rows >= 4) {
            std::this_thread::sleep_for(3s); // the columns widen, the tab settles
            const int before = frames;
            std::this_thread::sleep_for(5s);
            idle_frames = frames - before;
        }
        quit = true;
        if (repaint) {
            repaint();
        }
    });
    gui::WindowOptions options;
    options.initial_width = 560;
    options.initial_height = 400;
    options.storage_dir = dir.path() / "storage";
    const auto result =
        gui::run_app(options, [&](gui::CreationContext& cc) -> Result<std::unique_ptr<gui::App>> {
            return std::unique_ptr<gui::App>(
                std::make_unique<NarrowTab>(cc, frames, rows, quit, repaint));
        });
    watcher.join();
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_EQ(rows, 4u);
    EXPECT_EQ(idle_frames, 0) << "frames were drawn while nothing happened";
}

} // namespace
} // namespace merovan
