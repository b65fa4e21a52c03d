/*
 * Starts child processes with fork and execve, runs a private Xvfb server as one of them, and
 * drives that server over Xlib. The session constructor reads the display number from Xvfb's
 * -displayfd pipe and opens one Display connection, which wait_for_window, capture and the XTest
 * input helpers all share. capture converts a window's pixels into a Screenshot, whose RGBA bytes
 * distinct_colors counts and write_png saves. ChildProcess remembers an exit status once it has
 * been reaped, and its destructor kills and reaps any child not yet seen to exit.
 */
#include "tests/support/x11_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace merovan::test {

namespace {

Display* dpy(void* p) {
    // x_display_ holds XOpenDisplay's result untyped; every Xlib call goes through this cast.
    return static_cast<Display*>(p);
}

// A normal exit returns its code. A death by signal maps to 128 + the signal number, so SIGKILL
// (9) gives 137. Any other status gives nullopt.
std::optional<int> decode_status(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return std::nullopt;
}

// Depth-first over the window tree, matching WM_NAME exactly. A child is checked before its
// descendants, and the first match in child order wins. If XQueryTree fails, that subtree counts
// as empty.
std::optional<unsigned long> find_window(Display* d, Window root, const std::string& title) {
    Window root_ret = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, root, &root_ret, &parent, &children, &count) == 0) {
        return std::nullopt;
    }
    std::optional<unsigned long> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) != 0 && name != nullptr) {
            if (title == name) {
                found = children[i];
            }
            // The fetched name is freed whether or not it matched.
            XFree(name);
        }
        if (!found) {
            found = find_window(d, children[i], title);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env,
                           const std::optional<std::filesystem::path>& log_file, int keep_fd) {
    // `env` becomes the child's whole environment. envp points into env_strings, and args into
    // argv, so both must live until execve; the child has copies of them after fork.
    std::vector<std::string> env_strings;
    for (const auto& [key, value] : env) {
        env_strings.push_back(key + "=" + value);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env_strings) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    int log_fd = -1;
    if (log_file) {
        // O_CLOEXEC keeps this descriptor out of the executed program; only the dup2 copies on 1
        // and 2 survive. If open fails, the child keeps the parent's stdout and stderr.
        log_fd = ::open(log_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    // If fork fails, pid_ is -1, which the destructor and wait_for_exit treat as having no child.
    pid_ = ::fork();
    if (pid_ == 0) {
        if (log_fd >= 0) {
            ::dup2(log_fd, 1);
            ::dup2(log_fd, 2);
        }
        if (keep_fd >= 0) {
            ::fcntl(keep_fd, F_SETFD, 0);
        }
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    if (log_fd >= 0) {
        ::close(log_fd);
    }
}

ChildProcess::~ChildProcess() {
    // A child with no recorded status is killed and reaped so it does not linger as a zombie.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    // A recorded status is returned without calling waitpid again, because that pid has already
    // been reaped.
    if (status_ || pid_ <= 0) {
        return status_;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        // WNOHANG polls every 20 ms, and a timeout of 0 still polls once. On timeout the child
        // keeps running and can be waited for again.
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            status_ = decode_status(status);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::size_t Screenshot::distinct_colors() const {
    std::set<std::uint32_t> colors;
    // Each pixel is packed as 0xRRGGBB and alpha is ignored, so (10, 20, 30, 255) becomes
    // 0x0A141E. The i + 3 bound skips a trailing partial pixel.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        colors.insert(static_cast<std::uint32_t>(rgba[i]) << 16 |
                      static_cast<std::uint32_t>(rgba[i + 1]) << 8 | rgba[i + 2]);
    }
    return colors.size();
}

bool Screenshot::write_png(const std::filesystem::path& path) const {
    // The stride is width * 4 because rgba is tightly packed with four channels per pixel.
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

XvfbSession::XvfbSession(int width, int height) {
    int fds[2];
    // If the pipe cannot be made, the session is left with no server and no display.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    // For example, 800 and 600 give "800x600x24", a 24-bit screen.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The write end's number goes to -displayfd and is passed as keep_fd, so it stays open across
    // execve despite O_CLOEXEC. -noreset keeps the server from resetting when its last client
    // disconnects.
    server_.emplace(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                                 "0", screen, "-nolisten", "tcp", "-noreset"},
        std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}, std::nullopt, fds[1]);
    ::close(fds[1]);
    // Xvfb writes the display number once it accepts connections.
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    // Polls in 200 ms steps for up to 60 s. The loop stops at a newline, or when read returns end
    // of file or an error, for example because Xvfb exited.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (::poll(&pfd, 1, 200) > 0) {
            char buf[32];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            number.append(buf, static_cast<std::size_t>(n));
            if (number.find('\n') != std::string::npos) {
                break;
            }
        }
    }
    ::close(fds[0]);
    // Trailing newlines and spaces are stripped, so "1\n" becomes display ":1".
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) {
        number.pop_back();
    }
    // Without a number there is no display, but server_ still holds the child, and its destructor
    // kills it.
    if (number.empty()) {
        return;
    }
    display_ = ":" + number;
    // XOpenDisplay can return null, and x_display_ is then left null.
    x_display_ = XOpenDisplay(display_.c_str());
}

XvfbSession::~XvfbSession() {
    // Members are destroyed after this body runs, so the connection closes before server_'s
    // destructor kills Xvfb.
    if (x_display_ != nullptr) {
        XCloseDisplay(dpy(x_display_));
    }
}

std::optional<unsigned long> XvfbSession::wait_for_window(const std::string& title,
                                                          std::chrono::milliseconds timeout) {
    if (!connected()) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The whole tree is walked again every 100 ms. A window counts only once it is both found by
    // title and mapped viewable.
    while (std::chrono::steady_clock::now() < deadline) {
        Display* d = dpy(x_display_);
        if (auto w = find_window(d, DefaultRootWindow(d), title)) {
            XWindowAttributes attrs{};
            if (XGetWindowAttributes(d, *w, &attrs) != 0 && attrs.map_state == IsViewable) {
                return w;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

std::optional<Screenshot> XvfbSession::capture(unsigned long window) {
    Display* d = dpy(x_display_);
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(d, window, &attrs) == 0) {
        return std::nullopt;
    }
    XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(attrs.width),
                              static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return std::nullopt;
    }
    Screenshot shot;
    shot.width = attrs.width;
    shot.height = attrs.height;
    shot.rgba.resize(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height) *
                     4);
    std::size_t i = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // Each channel is masked and then shifted by a fixed 16, 8 or 0, which fits 8-bit
            // channels laid out as on the 24-bit screen started above. For example, 0x0A141E gives
            // 10, 20, 30, with alpha fixed at 255.
            shot.rgba[i++] = static_cast<std::uint8_t>((p & image->red_mask) >> 16);
            shot.rgba[i++] = static_cast<std::uint8_t>((p & image->green_mask) >> 8);
            shot.rgba[i++] = static_cast<std::uint8_t>(p & image->blue_mask);
            shot.rgba[i++] = 255;
        }
    }
    // The image is freed once its pixels have been copied out.
    XDestroyImage(image);
    return shot;
}

bool XvfbSession::request_close(unsigned long window) {
    Display* d = dpy(x_display_);
    XEvent event{};
    // Builds a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW, the request a window manager
    // sends when a window is closed. Format 32 means data.l holds the values.
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // NoEventMask delivers the event to the client that created the window. XFlush is needed
    // because Xlib buffers requests.
    const Status sent = XSendEvent(d, window, False, NoEventMask, &event);
    XFlush(d);
    return sent != 0;
}

bool XvfbSession::move_pointer(unsigned long window, int x, int y) {
    Display* d = dpy(x_display_);
    int root_x = 0;
    int root_y = 0;
    Window child = 0;
    // XTestFakeMotionEvent takes root coordinates, so the window-relative point is translated
    // first. This fails when the window and root are on different screens.
    if (XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &root_x, &root_y, &child) ==
        0) {
        return false;
    }
    const int sent = XTestFakeMotionEvent(d, DefaultScreen(d), root_x, root_y, CurrentTime);
    XFlush(d);
    return sent != 0;
}

bool XvfbSession::tap(unsigned button) {
    Display* d = dpy(x_display_);
    // Press and release go out back to back at the pointer's current position, so move_pointer
    // must come first to click a given spot.
    const int pressed = XTestFakeButtonEvent(d, button, True, CurrentTime);
    const int released = XTestFakeButtonEvent(d, button, False, CurrentTime);
    XFlush(d);
    return pressed != 0 && released != 0;
}

bool XvfbSession::press(unsigned button) {
    Display* d = dpy(x_display_);
    // The button stays held until release is called, which allows drags between the two calls.
    const int sent = XTestFakeButtonEvent(d, button, True, CurrentTime);
    XFlush(d);
    return sent != 0;
}

bool XvfbSession::release(unsigned button) {
    Display* d = dpy(x_display_);
    const int sent = XTestFakeButtonEvent(d, button, False, CurrentTime);
    XFlush(d);
    return sent != 0;
}

} // namespace merovan::test
