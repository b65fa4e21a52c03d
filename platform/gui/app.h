#pragma once
// The application frame: opens one window (title, initial inner size capped
// at the largest monitor, icon, OpenGL 3 context) and runs the frame loop on
// the calling (main) thread until the window closes. It draws reactively: a
// frame when input arrives or a repaint was asked for (now, or for a later
// moment: Context::request_repaint_after), none while nothing happens. The repaint request of the
// creation context (and Context::request_repaint) may be called from any thread; it wakes the loop.
// After a frame, every `save_interval`, it calls App::save and writes the
// storage; it does so once more when the window closes, which it always lets
// happen (close button, window manager, or Frame::close), and then destroys
// the App. The storage is a file in the per-user data directory of the
// lower-cased application name (as the diagnostic log's), holding the
// application's keys and the window geometry, which is restored at the next
// start. ImGui's own settings memory is off. A window or OpenGL context that
// cannot be made is reported as an error.
//
//   gui::WindowOptions options{.app_name = "Merovan", .icon = icon};
//   auto r = gui::run_app(options, [](gui::CreationContext& cc) { return make_app(cc); });
//   if (!r) log.error("Failed to run: {}", r.error().message);

#include "platform/base/result.h"
#include "platform/gui/context.h"
#include "platform/gui/storage.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace merovan::gui {

// Window icon pixels: 8-bit red, green, blue, alpha, rows top down.
struct AppIcon {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

struct WindowOptions {
    // The window title; its lower-cased form names the storage directory.
    std::string app_name = "Merovan";
    // Inner size in points, used without stored window geometry.
    float initial_width = 1600.0f;
    float initial_height = 800.0f;
    std::optional<AppIcon> icon;
    std::chrono::duration<double> save_interval = std::chrono::seconds(30);
    // Where the storage file lies; by default the per-user data directory.
    std::optional<std::filesystem::path> storage_dir;
};

// The frame handle of one frame.
class Frame {
public:
    // Closes the window after this frame.
    void close() { close_ = true; }
    bool close_requested() const { return close_; }

private:
    bool close_ = false;
};

// What the frame drives.
class App {
public:
    virtual ~App() = default;
    // One frame: draw with ImGui through ctx.
    virtual void update(Context& ctx, Frame& frame) = 0;
    // Writes the application's state into the storage.
    virtual void save(Storage& storage) { (void)storage; }
    // After a frame was rendered, before it is shown (the frame's pixels
    // can be read, see screenshot.h).
    virtual void post_rendering(int framebuffer_width, int framebuffer_height) {
        (void)framebuffer_width;
        (void)framebuffer_height;
    }

protected:
    App() = default;
};

// What the creator gets, once the window and its OpenGL context exist.
struct CreationContext {
    Context& ctx;
    Storage* storage = nullptr; // null when no storage could be set up
    std::function<void()> repaint;
};

using AppCreator = std::function<Result<std::unique_ptr<App>>(CreationContext&)>;

// Opens the window, runs `create` once and the frame loop until the window
// closes; returns once the App is saved and destroyed and the window is gone.
Result<void> run_app(const WindowOptions& options, const AppCreator& create);

} // namespace merovan::gui
