#include "platform/gui/app.h"

#include "platform/base/ascii.h"

#include "platform/gui/window_geometry.h"
#include "platform/logging/data_dir.h"
#include "platform/logging/log.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <thread>

namespace merovan::gui {

namespace {

const logging::Logger log{"merovan::gui"};

// The description of the last GLFW error on this (the UI) thread.
thread_local std::string last_glfw_error;

void on_glfw_error(int code, const char* description) {
    last_glfw_error = description ? description : "unknown error";
    log.debug("GLFW error {}: {}", code, last_glfw_error);
}

std::string glfw_error_text() {
    return last_glfw_error.empty() ? std::string("unknown error") : last_glfw_error;
}

// glfwInit for the lifetime of the object.
class GlfwLibrary {
public:
    GlfwLibrary() {
        glfwSetErrorCallback(on_glfw_error);
        ok_ = glfwInit() == GLFW_TRUE;
    }
    ~GlfwLibrary() {
        if (ok_) {
            glfwTerminate();
        }
    }
    GlfwLibrary(const GlfwLibrary&) = delete;
    GlfwLibrary& operator=(const GlfwLibrary&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

struct WindowDeleter {
    void operator()(GLFWwindow* w) const { glfwDestroyWindow(w); }
};
using WindowPtr = std::unique_ptr<GLFWwindow, WindowDeleter>;

struct CursorDeleter {
    void operator()(GLFWcursor* c) const { glfwDestroyCursor(c); }
};

// The OpenGL renderer of ImGui for the lifetime of the object.
class Renderer {
public:
    explicit Renderer(const char* glsl_version) : ok_(ImGui_ImplOpenGL3_Init(glsl_version)) {}
    ~Renderer() {
        if (ok_) {
            ImGui_ImplOpenGL3_Shutdown();
        }
    }
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_;
};

// What the window's callbacks reach through the window's user pointer.
struct Platform {
    GLFWwindow* window = nullptr;
    Context* ctx = nullptr;
    // Frames the window itself still wants (its first frames, a refresh or
    // a resize); the context keeps drawing after input until it settles.
    int frames_wanted = 2;

    ImVec2 to_points(double x, double y) const {
        int ww = 0, wh = 0, fw = 0, fh = 0;
        glfwGetWindowSize(window, &ww, &wh);
        glfwGetFramebufferSize(window, &fw, &fh);
        const float sx = ww > 0 ? static_cast<float>(fw) / static_cast<float>(ww) : 1.0f;
        const float sy = wh > 0 ? static_cast<float>(fh) / static_cast<float>(wh) : 1.0f;
        const float ppp = ctx->pixels_per_point();
        return ImVec2(static_cast<float>(x) * sx / ppp, static_cast<float>(y) * sy / ppp);
    }
    void push(InputEvent event) {
        if (!ctx) {
            return;
        }
        ctx->input_queue().push(event);
    }
};

// The platform of a window; a stand-in once the frame loop has ended.
Platform& platform_of(GLFWwindow* w) {
    static Platform detached;
    auto* p = static_cast<Platform*>(glfwGetWindowUserPointer(w));
    return p ? *p : detached;
}

Modifiers modifiers_of(int mods) {
    return Modifiers{(mods & GLFW_MOD_ALT) != 0, (mods & GLFW_MOD_CONTROL) != 0,
                     (mods & GLFW_MOD_SHIFT) != 0};
}

void install_callbacks(GLFWwindow* w) {
    glfwSetCursorPosCallback(w, [](GLFWwindow* win, double x, double y) {
        Platform& p = platform_of(win);
        if (p.ctx) {
            const ImVec2 pt = p.to_points(x, y);
            p.push(MouseMoveEvent{pt.x, pt.y});
        }
    });
    glfwSetCursorEnterCallback(w, [](GLFWwindow* win, int entered) {
        if (!entered) {
            platform_of(win).push(MouseMoveEvent{-FLT_MAX, -FLT_MAX});
        }
    });
    glfwSetMouseButtonCallback(w, [](GLFWwindow* win, int button, int action, int) {
        if (button >= 0 && button < 5) {
            platform_of(win).push(MouseButtonEvent{button, action == GLFW_PRESS});
        }
    });
    glfwSetScrollCallback(w, [](GLFWwindow* win, double dx, double dy) {
        platform_of(win).push(WheelEvent{static_cast<float>(dx), static_cast<float>(dy)});
    });
    glfwSetKeyCallback(w, [](GLFWwindow* win, int key, int, int action, int mods) {
        if (key >= 0 && key < 512) {
            platform_of(win).push(KeyEvent{static_cast<Key>(key), action != GLFW_RELEASE,
                                           action == GLFW_REPEAT, modifiers_of(mods)});
        }
    });
    glfwSetCharCallback(
        w, [](GLFWwindow* win, unsigned int c) { platform_of(win).push(CharEvent{c}); });
    glfwSetWindowFocusCallback(
        w, [](GLFWwindow* win, int focused) { platform_of(win).push(FocusEvent{focused != 0}); });
    glfwSetWindowRefreshCallback(w, [](GLFWwindow* win) {
        platform_of(win).frames_wanted = std::max(platform_of(win).frames_wanted, 1);
    });
    glfwSetFramebufferSizeCallback(w, [](GLFWwindow* win, int, int) {
        platform_of(win).frames_wanted = std::max(platform_of(win).frames_wanted, 2);
    });
}

std::vector<MonitorArea> monitor_areas() {
    std::vector<MonitorArea> out;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        MonitorArea a;
        glfwGetMonitorWorkarea(monitors[i], &a.x, &a.y, &a.width, &a.height);
        if (a.width <= 0 || a.height <= 0) {
            if (const GLFWvidmode* mode = glfwGetVideoMode(monitors[i])) {
                glfwGetMonitorPos(monitors[i], &a.x, &a.y);
                a.width = mode->width;
                a.height = mode->height;
            }
        }
        out.push_back(a);
    }
    return out;
}

float primary_content_scale() {
    float sx = 1.0f, sy = 1.0f;
    if (GLFWmonitor* m = glfwGetPrimaryMonitor()) {
        glfwGetMonitorContentScale(m, &sx, &sy);
    }
    return sx > 0.0f ? sx : 1.0f;
}

// Creates the (hidden) window with an OpenGL 3.3 core context, else 3.0.
Result<std::pair<WindowPtr, const char*>> create_window(const std::string& title, int width,
                                                        int height) {
    struct Attempt {
        int major, minor;
        bool core;
        const char* glsl;
    };
    std::string error;
    for (const Attempt a :
         {Attempt{3, 3, true, "#version 330 core"}, Attempt{3, 0, false, "#version 130"}}) {
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, a.major);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, a.minor);
        if (a.core) {
            glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
            glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        }
        last_glfw_error.clear();
        GLFWwindow* w = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
        if (w) {
            return std::pair{WindowPtr(w), a.glsl};
        }
        error = glfw_error_text();
    }
    return fail("Failed to create the window: " + error);
}

std::unique_ptr<Storage> open_storage(const WindowOptions& options) {
    if (options.storage_dir) {
        return std::make_unique<Storage>(*options.storage_dir);
    }
    auto dir = logging::user_data_dir(ascii_lower(options.app_name));
    if (!dir) {
        log.error("Failed to set up the storage: {}", dir.error().message);
        return nullptr;
    }
    return std::make_unique<Storage>(*dir);
}

WindowGeometry current_geometry(GLFWwindow* w) {
    WindowGeometry g;
    glfwGetWindowPos(w, &g.x, &g.y);
    glfwGetWindowSize(w, &g.width, &g.height);
    g.maximized = glfwGetWindowAttrib(w, GLFW_MAXIMIZED) == GLFW_TRUE;
    return g;
}

class Cursors {
public:
    Cursors() {
        cursors_[ImGuiMouseCursor_Arrow].reset(glfwCreateStandardCursor(GLFW_ARROW_CURSOR));
        cursors_[ImGuiMouseCursor_TextInput].reset(glfwCreateStandardCursor(GLFW_IBEAM_CURSOR));
        cursors_[ImGuiMouseCursor_ResizeNS].reset(glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR));
        cursors_[ImGuiMouseCursor_ResizeEW].reset(glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR));
        cursors_[ImGuiMouseCursor_Hand].reset(glfwCreateStandardCursor(GLFW_HAND_CURSOR));
    }
    // Shows ImGui's wanted cursor shape (the arrow where GLFW has none).
    void apply(GLFWwindow* w, ImGuiMouseCursor wanted) {
        if (wanted == current_) {
            return;
        }
        current_ = wanted;
        if (wanted == ImGuiMouseCursor_None) {
            glfwSetInputMode(w, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
            return;
        }
        glfwSetInputMode(w, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
        GLFWcursor* c = wanted >= 0 && wanted < ImGuiMouseCursor_COUNT
                            ? cursors_[static_cast<std::size_t>(wanted)].get()
                            : nullptr;
        glfwSetCursor(w, c ? c : cursors_[ImGuiMouseCursor_Arrow].get());
    }

private:
    std::array<std::unique_ptr<GLFWcursor, CursorDeleter>, ImGuiMouseCursor_COUNT> cursors_;
    ImGuiMouseCursor current_ = ImGuiMouseCursor_Arrow;
};

void install_clipboard(Context& ctx, GLFWwindow* w) {
    ctx.set_clipboard(Context::Clipboard{
        .get =
            [w] {
                const char* text = glfwGetClipboardString(w);
                return std::string(text != nullptr ? text : "");
            },
        .set = [w](const std::string& text) { glfwSetClipboardString(w, text.c_str()); },
    });
}

void save_all(App& app, Storage* storage, GLFWwindow* w) {
    if (!storage) {
        return;
    }
    app.save(*storage);
    storage->set_string(WINDOW_GEOMETRY_KEY, geometry_to_text(current_geometry(w)));
    storage->flush();
}

// The window's placement: the stored geometry when there is one, else the
// initial size, on the monitors there are now.
Placement window_placement(const Storage* storage, const WindowOptions& options,
                           float native_scale) {
    std::optional<WindowGeometry> stored;
    if (storage) {
        if (auto text = storage->get_string(WINDOW_GEOMETRY_KEY)) {
            stored = geometry_from_text(*text);
        }
    }
    return initial_placement(stored, options.initial_width, options.initial_height, native_scale,
                             monitor_areas());
}

// Moves the window where the placement puts it and gives it the program's
// icon (when its pixels are complete); then makes its OpenGL context current
// with the swap waiting for the display.
void prepare_window(GLFWwindow* w, const Placement& placement, const WindowOptions& options) {
    if (placement.position) {
        glfwSetWindowPos(w, placement.position->first, placement.position->second);
    }
    if (options.icon && options.icon->width > 0 && options.icon->height > 0 &&
        options.icon->rgba.size() >=
            static_cast<std::size_t>(options.icon->width) * options.icon->height * 4) {
        GLFWimage image{options.icon->width, options.icon->height,
                        const_cast<unsigned char*>(options.icon->rgba.data())};
        glfwSetWindowIcon(w, 1, &image);
    }
    glfwMakeContextCurrent(w);
    glfwSwapInterval(1);
}

// Connects the GUI context to the window: its input through the callbacks,
// its scale from the window's content scale, ImGui's backend settings and
// the clipboard.
void attach_context(Context& ctx, Platform& platform, float native_scale) {
    GLFWwindow* w = platform.window;
    glfwSetWindowUserPointer(w, &platform);
    install_callbacks(w);
    float content_scale = native_scale;
    glfwGetWindowContentScale(w, &content_scale, nullptr);
    ctx.set_pixels_per_point(content_scale > 0.0f ? content_scale : 1.0f);
    ImGuiIO& io = ImGui::GetIO();
    io.BackendPlatformName = "merovan_glfw";
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    io.ConfigInputTextCursorBlink = false; // a blinking cursor would need frames while idle
    install_clipboard(ctx, w);
}

// Has a font rebuild replace the renderer's font texture (once the renderer
// has drawn its first frame, `renderer_ready`) and a repaint request wake the
// frame loop.
void connect_renderer(Context& ctx, const bool& renderer_ready) {
    ctx.set_fonts_rebuilt_hook([&renderer_ready] {
        if (renderer_ready) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
        }
    });
    ctx.repaint_signal()->set_waker([] { glfwPostEmptyEvent(); });
}

// The frame loop of one window: waits while no frame is wanted, draws the
// app's frames, saves at the save interval, until the window closes.
class FrameLoop {
public:
    FrameLoop(GLFWwindow* w, Context& ctx, Platform& platform, App& app, Storage* storage,
              const WindowOptions& options, bool& renderer_ready)
        : w_(w), ctx_(ctx), platform_(platform), app_(app), storage_(storage), options_(options),
          renderer_ready_(renderer_ready) {}

    // Runs frames until the window is to close.
    void run() {
        for (;;) {
            if (glfwWindowShouldClose(w_)) {
                break;
            }
            if (!wait_unless_frame_wanted()) {
                continue;
            }
            glfwPollEvents();
            if (glfwWindowShouldClose(w_)) {
                break;
            }
            const auto now = Clock::now();
            draw_frame(now);
            save_when_due();
            if (frame_.close_requested()) {
                break;
            }
            pace_repaints(now);
        }
    }

private:
    using Clock = std::chrono::steady_clock;

    // Whether a frame is to be drawn now; otherwise waits for events (or for
    // the moment a frame was asked for) and says no.
    bool wait_unless_frame_wanted() {
        int fw = 0, fh = 0;
        glfwGetFramebufferSize(w_, &fw, &fh);
        const bool visible = fw > 0 && fh > 0;
        const double since_last = std::chrono::duration<double>(Clock::now() - last_frame_).count();
        const bool wanted = ctx_.take_frame_wanted(since_last) || platform_.frames_wanted > 0;
        if (wanted && visible) {
            return true;
        }
        // A frame asked for a moment to come (a font build that falls due, a
        // held button's next repeat) ends the wait then.
        const std::optional<double> due = ctx_.repaint_due();
        if (visible && due) {
            glfwWaitEventsTimeout(std::max(*due - since_last, 1e-4));
        } else {
            glfwWaitEvents();
        }
        if (!visible) {
            platform_.frames_wanted = std::max(platform_.frames_wanted, 1);
        }
        return false;
    }

    // Draws one frame of the app started at `now` and shows it.
    void draw_frame(Clock::time_point now) {
        int fw = 0, fh = 0;
        glfwGetFramebufferSize(w_, &fw, &fh);
        const double dt = std::chrono::duration<double>(now - last_frame_).count();
        last_frame_ = now;

        const float ppp = ctx_.pixels_per_point();
        ImGui::SetCurrentContext(ctx_.imgui());
        ImGui::GetIO().DisplayFramebufferScale = ImVec2(ppp, ppp);
        ctx_.begin_frame(ImVec2(static_cast<float>(fw) / ppp, static_cast<float>(fh) / ppp), dt);
        ImGui_ImplOpenGL3_NewFrame();
        renderer_ready_ = true;
        app_.update(ctx_, frame_);
        cursors_.apply(w_, ImGui::GetMouseCursor());
        ImDrawData* draw_data = ctx_.end_frame();

        glViewport(0, 0, fw, fh);
        const Color clear = ctx_.visuals().panel_fill;
        glClearColor(clear.x, clear.y, clear.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(draw_data);
        app_.post_rendering(fw, fh);
        glfwSwapBuffers(w_);
        platform_.frames_wanted = std::max(0, platform_.frames_wanted - 1);
    }

    void save_when_due() {
        if (Clock::now() - last_save_ >= options_.save_interval) {
            save_all(app_, storage_, w_);
            last_save_ = Clock::now();
        }
    }

    // Continuous repaints (a spinner, toasts, a held button that repeats) run
    // at most at about 60 frames a second even where the buffer swap does not
    // wait; queued input is taken at once.
    void pace_repaints(Clock::time_point frame_start) {
        if (ctx_.input_queue().empty() && (ctx_.repaint_signal()->pending() || ctx_.settling())) {
            const double spent = std::chrono::duration<double>(Clock::now() - frame_start).count();
            if (spent < 1.0 / 60.0) {
                glfwWaitEventsTimeout(1.0 / 60.0 - spent);
            }
        }
    }

    GLFWwindow* w_;
    Context& ctx_;
    Platform& platform_;
    App& app_;
    Storage* storage_;
    const WindowOptions& options_;
    bool& renderer_ready_;
    Cursors cursors_;
    Clock::time_point last_frame_ = Clock::now();
    Clock::time_point last_save_ = Clock::now();
    Frame frame_;
};

} // namespace

Result<void> run_app(const WindowOptions& options, const AppCreator& create) {
    // The storage goes last: its destructor waits for the final write.
    std::unique_ptr<Storage> storage = open_storage(options);

    GlfwLibrary glfw;
    if (!glfw.ok()) {
        return fail("Failed to initialise the window system: " + glfw_error_text());
    }
    const float native_scale = primary_content_scale();
    const Placement placement = window_placement(storage.get(), options, native_scale);
    MEROVAN_TRY(created, create_window(options.app_name, placement.width, placement.height));
    WindowPtr window = std::move(created->first);
    GLFWwindow* w = window.get();
    prepare_window(w, placement, options);

    Context ctx;
    Platform platform{w, &ctx};
    attach_context(ctx, platform, native_scale);

    Renderer renderer(created->second);
    if (!renderer.ok()) {
        return fail("Failed to set up the OpenGL renderer");
    }
    bool renderer_ready = false;
    connect_renderer(ctx, renderer_ready);

    CreationContext cc{ctx, storage.get(), ctx.repaint_fn()};
    MEROVAN_TRY(made, create(cc));
    std::unique_ptr<App> app = std::move(*made);
    if (placement.maximized) {
        glfwMaximizeWindow(w);
    }
    glfwShowWindow(w);

    FrameLoop{w, ctx, platform, *app, storage.get(), options, renderer_ready}.run();

    save_all(*app, storage.get(), w);
    app.reset();
    ctx.repaint_signal()->set_waker({});
    glfwSetWindowUserPointer(w, nullptr);
    return {};
}

} // namespace merovan::gui
