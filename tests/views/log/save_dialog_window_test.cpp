// The native save dialog for real, on a private X server (Xvfb), driven with
// synthetic input (XTest) from a second thread while the test's main thread
// waits in the modal dialog, as the UI thread does: Escape and the window
// manager's close request create no file, a typed path is created and
// written, and typing the path of an existing file asks before replacing it.
#include "tests/support/fed_store.h"
#include "views/log/save/save_log_data_view.h"

#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/x11_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

// Last: Xlib's macros (None, Bool, Status) clash with GoogleTest's names.
#include <X11/Xlib.h>
// After Xlib: XKBlib needs its types.
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace merovan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Synthetic keyboard input through the XTest extension, on its own
// connection (used by the driving thread only).
class Keyboard {
public:
    explicit Keyboard(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
    ~Keyboard() {
        if (d_ != nullptr) {
            XCloseDisplay(d_);
        }
    }
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    bool ok() const { return d_ != nullptr; }
    unsigned long root() const { return DefaultRootWindow(d_); }

    // Gives `window` the keyboard focus and puts the pointer over it.
    void focus(unsigned long window) {
        XWindowAttributes attrs{};
        XGetWindowAttributes(d_, window, &attrs);
        XTestFakeMotionEvent(d_, DefaultScreen(d_), attrs.x + attrs.width / 2,
                             attrs.y + attrs.height / 2, CurrentTime);
        XSetInputFocus(d_, window, RevertToParent, CurrentTime);
        XSync(d_, False);
        std::this_thread::sleep_for(300ms);
    }

    void press(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(d_, sym);
        const bool shifted = XkbKeycodeToKeysym(d_, code, 0, 0) != sym;
        const KeyCode shift = XKeysymToKeycode(d_, XK_Shift_L);
        if (shifted) {
            XTestFakeKeyEvent(d_, shift, True, CurrentTime);
        }
        XTestFakeKeyEvent(d_, code, True, CurrentTime);
        XTestFakeKeyEvent(d_, code, False, CurrentTime);
        if (shifted) {
            XTestFakeKeyEvent(d_, shift, False, CurrentTime);
        }
        XSync(d_, False);
        std::this_thread::sleep_for(15ms);
    }

    // Types printable ASCII text (Latin-1 key symbols equal the characters).
    void type(const std::string& text) {
        for (const char c : text) {
            press(static_cast<KeySym>(static_cast<unsigned char>(c)));
        }
    }

private:
    Display* d_;
};

class SaveDialogWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        xvfb = std::make_unique<test::XvfbSession>(1280, 800);
        // GTK starts once per process, on this display.
        display.emplace("DISPLAY", xvfb->display());
        backend.emplace("GDK_BACKEND", "x11");
        no_at_bridge.emplace("NO_AT_BRIDGE", "1");
    }
    static void TearDownTestSuite() {
        no_at_bridge.reset();
        backend.reset();
        display.reset();
        xvfb.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(xvfb->connected()) << "Xvfb did not start";
        fed.add_numbered(250);
    }

    // Runs `drive` on a second thread against the dialog's window once it is
    // shown, while this thread saves through the real dialog.
    void save_driving(const std::function<void(Keyboard&, unsigned long)>& drive) {
        std::thread driver([&] {
            Keyboard keys(xvfb->display());
            ASSERT_TRUE(keys.ok());
            const auto window = xvfb->wait_for_window("Save File", 60s);
            ASSERT_TRUE(window) << "no dialog";
            keys.focus(*window);
            drive(keys, *window);
        });
        saver.save(fed.store, SaveColumns{.show_pod = true}, toasts);
        driver.join();
        ASSERT_TRUE(test::eventually([&] { return saver.running() == 0; }));
        toasts.take_posted(); // as the frame does
    }

    static inline std::unique_ptr<test::XvfbSession> xvfb;
    static inline std::optional<test::ScopedEnv> display;
    static inline std::optional<test::ScopedEnv> backend;
    static inline std::optional<test::ScopedEnv> no_at_bridge;

    test::TempDir dir;
    test::FedStore fed;
    SaveLogDataView saver; // the real dialog
    gui::ToastList toasts;
};

TEST_F(SaveDialogWindowTest, EscapeOrClosingTheDialogCreatesNoFile) {
    const fs::path before = fs::current_path();
    save_driving([](Keyboard& keys, unsigned long) { keys.press(XK_Escape); });
    EXPECT_EQ(saver.running(), 0u);
    save_driving([](Keyboard&, unsigned long window) { xvfb->request_close(window); });
    EXPECT_EQ(saver.running(), 0u);
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(fs::current_path(), before);
}

TEST_F(SaveDialogWindowTest, ATypedPathIsCreatedAndWritten) {
    const fs::path path = dir.path() / "typed-save.log";
    std::optional<test::Screenshot> shot;
    save_driving([&](Keyboard& keys, unsigned long) {
        keys.type(path.string());
        std::this_thread::sleep_for(300ms);
        // The whole screen: the dialog's own window has an alpha visual.
        shot = xvfb->capture(keys.root());
        keys.press(XK_Return);
    });
    ASSERT_TRUE(fs::exists(path));
    // The dialog as the user saw it, kept in the build tree to look at.
    ASSERT_TRUE(shot);
    EXPECT_GT(shot->distinct_colors(), 5u);
    const fs::path shots = MEROVAN_SCREENSHOT_DIR;
    fs::create_directories(shots);
    EXPECT_TRUE(shot->write_png(shots / "save-dialog.png"));
    const std::string text = test::read_file(path);
    EXPECT_EQ(text.substr(0, 26), "pod-a\tline 0\npod-a\tline 1\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 250);
    EXPECT_TRUE(toasts.empty());
}

TEST_F(SaveDialogWindowTest, AnExistingFileIsReplacedOnlyAfterConfirmation) {
    const fs::path path = dir.path() / "existing.log";
    test::write_file(path, "keep me\n");
    save_driving([&](Keyboard& keys, unsigned long) {
        keys.type(path.string());
        std::this_thread::sleep_for(300ms);
        keys.press(XK_Return);
        // The question comes up in front of the chooser; Escape answers
        // "Cancel" and goes back to it, a second Escape cancels the save.
        std::this_thread::sleep_for(1s);
        keys.press(XK_Escape);
        std::this_thread::sleep_for(500ms);
        keys.press(XK_Escape);
    });
    EXPECT_EQ(test::read_file(path), "keep me\n") << "not replaced without a yes";
}

} // namespace
} // namespace merovan
