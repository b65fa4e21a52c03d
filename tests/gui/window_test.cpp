// Runs under xvfb-run: a real window with an OpenGL context.
#include "main/app_creator.h"
#include "main/style.h"
#include "platform/gui/app.h"
#include "platform/gui/dock_area.h"
#include "platform/gui/screenshot.h"
#include "platform/gui/testing/headless_frame.h"
#include "platform/gui/text.h"
#include "platform/gui/widgets.h"
#include "platform/gui/window_geometry.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace merovan::gui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Mesa loads its driver with each display connection and unloads it when
// the connection closes; kept loaded for the whole test run, the allocations
// the driver keeps for the process stay attributable to it (the leak
// checker's suppressions name it) instead of to an unloaded module.
const bool gl_driver_kept = [] {
    const char* dirs = std::getenv("LIBGL_DRIVERS_PATH");
    const std::string dir = dirs && *dirs ? dirs : "/usr/lib/x86_64-linux-gnu/dri";
    dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    return dlopen((dir + "/swrast_dri.so").c_str(), RTLD_NOW | RTLD_GLOBAL) != nullptr;
}();

WindowOptions options_in(const fs::path& dir) {
    WindowOptions o;
    o.app_name = "MerovanTest";
    o.initial_width = 1000;
    o.initial_height = 600;
    o.storage_dir = dir;
    AppIcon icon{2, 2, std::vector<unsigned char>(16, 200)};
    o.icon = icon;
    return o;
}

struct View {
    std::string name;
    std::vector<std::string> lines;
};

struct Viewer {
    std::string title(View& v) { return v.name; }
    void ui(View& v) {
        for (const std::string& line : v.lines) {
            selectable_label(line == v.lines.front(), line);
        }
        if (v.name == "Pods") {
            ImGui::Button(tx("🔃"));
            ImGui::SameLine();
            ImGui::Button("Load logs");
            ImGui::SameLine();
            ImGui::Button(tx("🗄"));
        }
        if (v.name.rfind("Log", 0) == 0 && v.name != "Logs") {
            toggle_button("📊", true);
            ImGui::SameLine();
            ImGui::Button(tx("💾"));
            ImGui::SameLine();
            toggle_button("⬇", false);
            ImGui::SameLine();
            ImGui::Button(tx("🔎"));
            ImGui::SameLine();
            ImGui::Button(tx("⚙"));
        }
    }
    bool on_close(View&) { return true; }
};

std::vector<std::unique_ptr<View>> tab(std::string name, std::vector<std::string> lines) {
    std::vector<std::unique_ptr<View>> v;
    v.push_back(std::make_unique<View>(View{std::move(name), std::move(lines)}));
    return v;
}

// What a run leaves behind for the test to look at.
struct Shot {
    std::optional<Image> image;
    Color body_fill{};
};

// Draws the program's kind of dock layout in a theme and keeps a screenshot.
class DockShot final : public App {
public:
    DockShot(Context& ctx, Theme theme, Shot& out)
        : out_(out), tree_(tab("Logs", {"No logs loaded."})) {
        ctx.set_fonts(app_font_definitions()); // the program's own fonts
        apply_theme(ctx, theme);
        const NodeIndex context =
            tree_.split_left(0, 0.2f, tab("Context", {"All", "default", "kube-system"}));
        tree_.split_below(context, 0.3f, tab("Pods", {"api-server-66b4d-x2k4q", "nginx", "web-0"}));
        tree_.set_focused_node(2);
        tree_.add_to_focused_pane(std::make_unique<View>(View{
            "Log api-server (x2k4q)", {"10:41:59 GET /healthz 200", "10:42:00 error: timeout"}}));
    }
    void update(Context& ctx, Frame& frame) override {
        ++frames_;
        // The panel colour is the central window's background only.
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ctx.visuals().panel_fill);
        test::draw_filling_display(
            "central",
            [&] {
                ImGui::PopStyleColor();
                show_dock_area("dock", tree_, viewer_, DockStyle::from(ctx.visuals()));
            },
            test::Padding::None);
        out_.body_fill = DockStyle::from(ctx.visuals()).body_fill;
        capture_ = frames_ == 6;
        if (frames_ >= 7) {
            frame.close();
        }
        ctx.request_repaint();
    }
    void post_rendering(int w, int h) override {
        if (capture_) {
            out_.image = read_framebuffer(w, h);
        }
    }

private:
    Shot& out_;
    DockTree<std::unique_ptr<View>> tree_;
    Viewer viewer_;
    int frames_ = 0;
    bool capture_ = false;
};

// A pixel's distance from a colour, in 8-bit steps.
int distance(const Image& img, int x, int y, const Color& c) {
    const unsigned char* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
    const auto d = [](unsigned char v, float f) {
        return std::abs(static_cast<int>(v) - static_cast<int>(f * 255.0f + 0.5f));
    };
    return std::max({d(p[0], c.x), d(p[1], c.y), d(p[2], c.z)});
}

TEST(Window, DrawsASplitDockAreaInTheThemes) {
    const fs::path shots = MEROVAN_SCREENSHOT_DIR;
    fs::create_directories(shots);
    for (Theme theme : {Theme::Dark, Theme::Light, Theme::Mocha}) {
        const std::string name(theme_name(theme));
        const merovan::test::TempDir temp;
        const fs::path& dir = temp.path();
        Shot shot;
        const auto result =
            run_app(options_in(dir), [&](CreationContext& cc) -> Result<std::unique_ptr<App>> {
                return std::unique_ptr<App>(std::make_unique<DockShot>(cc.ctx, theme, shot));
            });
        ASSERT_TRUE(result) << result.error().message;
        ASSERT_TRUE(shot.image.has_value()) << name;
        const Image& img = *shot.image;
        EXPECT_EQ(img.width, 1000);
        EXPECT_EQ(img.height, 600);
        // A drawn frame, not a blank window: fills, outlines and text.
        EXPECT_GT(img.distinct_colors(), 20u) << name;
        // The pane bodies are in the theme's panel fill (a point in the
        // "Logs" pane away from its text).
        EXPECT_LE(distance(img, 900, 500, shot.body_fill), 2) << name;
        EXPECT_TRUE(img.write_png(shots / ("dock-" + name + ".png")));
        fs::remove_all(dir);
    }
}

// Counts frames; closes when asked from the test thread.
class Idle final : public App {
public:
    Idle(CreationContext& cc, std::atomic<int>& frames, std::atomic<bool>& quit,
         std::function<void()>& repaint)
        : frames_(frames), quit_(quit) {
        repaint = cc.repaint;
    }
    void update(Context&, Frame& frame) override {
        ++frames_;
        ImGui::Begin("idle");
        ImGui::TextUnformatted("nothing moves here");
        ImGui::End();
        if (quit_) {
            frame.close();
        }
    }

private:
    std::atomic<int>& frames_;
    std::atomic<bool>& quit_;
};

TEST(Window, AnIdleLoopDrawsNothingUntilARepaintFromAnotherThread) {
    const merovan::test::TempDir temp;
    const fs::path& dir = temp.path();
    std::atomic<int> frames{0};
    std::atomic<bool> quit{false};
    std::function<void()> repaint;
    int idle_frames = -1;
    bool woke = false;
    std::thread watcher([&] {
        (void)merovan::test::eventually([&] { return frames >= 1; }, 60s);
        std::this_thread::sleep_for(500ms); // let the start-up frames settle
        const int before = frames;
        std::this_thread::sleep_for(700ms);
        idle_frames = frames - before;
        const int asleep = frames;
        repaint();
        (void)merovan::test::eventually([&] { return frames != asleep; }, 30s);
        woke = frames > asleep;
        quit = true;
        repaint();
    });
    const auto result =
        run_app(options_in(dir), [&](CreationContext& cc) -> Result<std::unique_ptr<App>> {
            return std::unique_ptr<App>(std::make_unique<Idle>(cc, frames, quit, repaint));
        });
    watcher.join();
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_LE(idle_frames, 1) << "frames were drawn while nothing happened";
    EXPECT_TRUE(woke) << "a repaint from another thread did not wake the loop";
    fs::remove_all(dir);
}

// Saves a key; records the size of its framebuffer.
class Saver final : public App {
public:
    Saver(CreationContext& cc, ImVec2& size, std::optional<std::string>& seen) : size_(size) {
        seen = cc.storage ? cc.storage->get_string("answer") : std::nullopt;
    }
    void update(Context& ctx, Frame& frame) override {
        const ImVec2 d = ImGui::GetIO().DisplaySize;
        size_ = ImVec2(d.x * ctx.pixels_per_point(), d.y * ctx.pixels_per_point());
        if (++frames_ >= 3) {
            frame.close();
        }
        ctx.request_repaint();
    }
    void save(Storage& storage) override { storage.set_string("answer", "42"); }

private:
    ImVec2& size_;
    int frames_ = 0;
};

TEST(Window, TheStorageKeepsTheAppsKeysAndTheWindowGeometry) {
    const merovan::test::TempDir temp;
    const fs::path& dir = temp.path();
    ImVec2 size{};
    std::optional<std::string> seen;
    auto run = [&] {
        return run_app(options_in(dir), [&](CreationContext& cc) -> Result<std::unique_ptr<App>> {
            return std::unique_ptr<App>(std::make_unique<Saver>(cc, size, seen));
        });
    };
    // First start: the initial size; the key and the geometry are stored at exit.
    auto r = run();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_FALSE(seen.has_value());
    EXPECT_FLOAT_EQ(size.x, 1000);
    EXPECT_FLOAT_EQ(size.y, 600);
    {
        Storage stored(dir);
        EXPECT_EQ(stored.get_string("answer"), "42");
        const auto geometry = geometry_from_text(stored.get_string("window").value_or(""));
        ASSERT_TRUE(geometry.has_value());
        EXPECT_EQ(geometry->width, 1000);
        EXPECT_EQ(geometry->height, 600);
        // As if the user had moved and resized the window.
        stored.set_string("window", geometry_to_text(WindowGeometry{40, 30, 900, 500, false}));
    }
    // Next start: the stored geometry comes back.
    r = run();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(seen, "42");
    EXPECT_FLOAT_EQ(size.x, 900);
    EXPECT_FLOAT_EQ(size.y, 500);
    Storage stored(dir);
    const auto geometry = geometry_from_text(stored.get_string("window").value_or(""));
    ASSERT_TRUE(geometry.has_value());
    EXPECT_EQ(geometry->width, 900);
    EXPECT_EQ(geometry->x, 40);
    EXPECT_EQ(geometry->y, 30);
    fs::remove_all(dir);
}

TEST(Window, WithoutADisplayTheFrameReportsAnError) {
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    const merovan::test::TempDir temp;
    const fs::path& dir = temp.path();
    bool created = false;
    const auto r = run_app(options_in(dir), [&](CreationContext&) -> Result<std::unique_ptr<App>> {
        created = true;
        return fail("not reached");
    });
    if (!display.empty()) {
        ::setenv("DISPLAY", display.c_str(), 1);
    }
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().message.empty());
    EXPECT_FALSE(created);
    fs::remove_all(dir);
}

} // namespace
} // namespace merovan::gui
