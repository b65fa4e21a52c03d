#pragma once
// What the tests that drive real windows on a private X server need (the
// program test, the save dialog's test): a child process with its own
// environment, an Xvfb on a free display number, finding a top-level window
// by title, a screenshot of it, the window manager's polite close request
// (WM_DELETE_WINDOW) and synthetic pointer input (XTEST).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace merovan::test {

// A child process; the destructor kills it (SIGKILL) and reaps it when it
// still runs.
class ChildProcess {
public:
    // Starts argv[0] (a path) with exactly `env` as its environment; standard
    // output and error go to `log_file` when given.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env,
                 const std::optional<std::filesystem::path>& log_file = std::nullopt,
                 int keep_fd = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Waits for the exit within `timeout`; the exit status (or 128 + signal),
    // nothing when it still runs.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// RGBA pixels, row by row from the top.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    // The number of different colours.
    std::size_t distinct_colors() const;
    // Writes the picture as PNG; false on failure.
    bool write_png(const std::filesystem::path& path) const;
};

// A private X server (Xvfb) on a display number it picks itself, and a
// connection to it.
class XvfbSession {
public:
    XvfbSession(int width, int height);
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    // ":<n>", for the DISPLAY variable; empty when Xvfb did not start.
    const std::string& display() const { return display_; }
    bool connected() const { return x_display_ != nullptr; }

    // Waits up to `timeout` for a top-level window with this title; its id.
    std::optional<unsigned long> wait_for_window(const std::string& title,
                                                 std::chrono::milliseconds timeout);
    // The window's size and pixels as they are on the screen now.
    std::optional<Screenshot> capture(unsigned long window);
    // Asks the window to close the way a window manager does.
    bool request_close(unsigned long window);
    // Synthetic input through the XTEST extension, as a device would send
    // it. Moves the pointer to (x, y) inside the window.
    bool move_pointer(unsigned long window, int x, int y);
    // Presses and releases a pointer button (1 primary) at once, with
    // nothing in between: the two events arrive together, as from a tap.
    bool tap(unsigned button = 1);
    // Presses a pointer button and keeps it down; release() lets it go.
    bool press(unsigned button = 1);
    bool release(unsigned button = 1);

private:
    std::optional<ChildProcess> server_;
    std::string display_;
    void* x_display_ = nullptr; // Display*
};

} // namespace merovan::test
