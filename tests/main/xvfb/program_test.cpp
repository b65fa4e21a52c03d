// Starts the real program on a private X server with a fresh HOME and
// XDG_DATA_HOME, looks at its first frames, closes it the way a window
// manager does and checks what it leaves behind.

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace merovan::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string utc_date(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// The environment of the child: only what it needs, so the test does not
// depend on the caller's session.
std::map<std::string, std::string> program_env(const std::string& display, const fs::path& home,
                                               const fs::path& data) {
    std::map<std::string, std::string> env{{"DISPLAY", display},
                                           {"HOME", home.string()},
                                           {"XDG_DATA_HOME", data.string()},
                                           {"PATH", "/usr/bin:/bin"},
                                           {"GSETTINGS_BACKEND", "memory"},
                                           {"MEROVAN_LOG", "info"},
                                           {"KUBECONFIG", (home / "no-kubeconfig").string()},
                                           {"LSAN_OPTIONS",
                                            "suppressions=" MEROVAN_SOURCE_DIR
                                            "/tests/lsan.supp:print_suppressions=0"}};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            env[name] = value;
        }
    }
    // Mesa unloads its driver when the window's display connection closes;
    // the allocations it keeps for the process then belong to no module and
    // the leak checker's suppressions cannot name them. Preloaded, the driver
    // stays (the sanitizer runtime then is not the first library, which is
    // fine here).
    const char* dri = std::getenv("LIBGL_DRIVERS_PATH");
    const std::string dri_dir =
        dri != nullptr && *dri != '\0' ? dri : "/usr/lib/x86_64-linux-gnu/dri";
    if (fs::exists(dri_dir + "/swrast_dri.so")) {
        env["LD_PRELOAD"] = dri_dir + "/swrast_dri.so";
        std::string& asan = env["ASAN_OPTIONS"];
        asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
    }
    return env;
}

// A fresh HOME and XDG_DATA_HOME for one run, removed at the end.
struct RunDirs {
    RunDirs() {
        fs::create_directories(home);
        fs::create_directories(data);
    }

    const TempDir dir;
    const fs::path root = dir.path();
    const fs::path home = root / "home";
    const fs::path data = root / "data";
};

TEST(Program, OpensItsWindowAndKeepsSettingsAndLogWhenClosed) {
    const RunDirs dirs;
    const fs::path& root = dirs.root;
    const fs::path& home = dirs.home;
    const fs::path& data = dirs.data;
    const std::time_t started = std::time(nullptr);

    XvfbSession x(1920, 1080);
    ASSERT_TRUE(x.connected()) << "Xvfb did not start";
    ChildProcess program({MEROVAN_EXE}, program_env(x.display(), home, data),
                         root / "program-output.txt");

    const auto window = x.wait_for_window("Merovan", 60s);
    ASSERT_TRUE(window) << read_file(root / "program-output.txt");
    // Wait for the first drawn frame (a fresh window is one flat colour), then
    // give the layout a moment to settle: fonts, the Context tab's first read.
    const auto drawn = [&] {
        const auto s = x.capture(*window);
        return s && s->distinct_colors() > 20;
    };
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!drawn() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(250ms);
    }
    std::this_thread::sleep_for(1s);
    const auto shot = x.capture(*window);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 1600);
    EXPECT_EQ(shot->height, 800);
    // A drawn frame, not an empty window: menu bar, tab bars, texts.
    EXPECT_GT(shot->distinct_colors(), 20u);
    EXPECT_TRUE(shot->write_png(MEROVAN_SCREENSHOT_PATH));

    ASSERT_TRUE(x.request_close(*window));
    const auto status = program.wait_for_exit(60s);
    ASSERT_TRUE(status) << "the program did not exit after the close request";
    EXPECT_EQ(*status, 0) << read_file(root / "program-output.txt");

    // The settings are stored under "config" in the storage file of the
    // program's data directory.
    const fs::path dir = data / "merovan";
    bool settings_found = false;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            const std::string text = read_file(entry.path());
            if (text.find("config") != std::string::npos &&
                text.find("(saved_searches:[") != std::string::npos) {
                settings_found = true;
            }
        }
    }
    EXPECT_TRUE(settings_found) << "no storage file with the settings in " << dir;

    // The diagnostic log of the UTC day (the run may span midnight).
    const std::time_t ended = std::time(nullptr);
    EXPECT_TRUE(fs::exists(dir / "logs" / ("merovan.log." + utc_date(started))) ||
                fs::exists(dir / "logs" / ("merovan.log." + utc_date(ended))));
}

// Waits until the window's picture stays the same for half a second (the
// program has stopped drawing); the last picture.
std::optional<Screenshot> still_picture(XvfbSession& x, unsigned long window) {
    std::optional<Screenshot> last = x.capture(window);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(500ms);
        std::optional<Screenshot> now = x.capture(window);
        if (now && last && now->rgba == last->rgba) {
            return now;
        }
        last = std::move(now);
    }
    return last;
}

// The number of pixels that differ between two pictures within a rectangle.
int changed_pixels(const Screenshot& a, const Screenshot& b, int x0, int y0, int x1, int y1) {
    int changed = 0;
    for (int y = y0; y < y1 && y < a.height && y < b.height; ++y) {
        for (int x = x0; x < x1 && x < a.width && x < b.width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * a.width + x) * 4;
            const std::size_t j = (static_cast<std::size_t>(y) * b.width + x) * 4;
            if (a.rgba[i] != b.rgba[j] || a.rgba[i + 1] != b.rgba[j + 1] ||
                a.rgba[i + 2] != b.rgba[j + 2]) {
                ++changed;
            }
        }
    }
    return changed;
}

// Where the first frames put things in the 1600 x 800 window at scale 1.
constexpr int SELECT_ALL_X = 12, SELECT_ALL_Y = 317; // the "Select all pods" box
constexpr int FILE_X = 19, FILE_Y = 9;               // the "File" menu
constexpr int EXIT_X = 22, EXIT_Y = 29;              // its "Exit" entry

// The program on a private X server with a kubeconfig without contexts:
// nothing to report, so no notification keeps frames coming and the program
// idles between inputs.
struct IdleProgram {
    RunDirs dirs;
    XvfbSession x{1920, 1080};
    std::optional<ChildProcess> program;
    std::optional<unsigned long> window;
};

// Starts the program of `run` and waits until its window shows a drawn frame.
void start_idle(IdleProgram& run) {
    std::map<std::string, std::string> env = program_env("", run.dirs.home, run.dirs.data);
    const fs::path kubeconfig = run.dirs.home / "kubeconfig";
    write_file(kubeconfig, "apiVersion: v1\nkind: Config\nclusters: []\ncontexts: []\nusers: []\n");
    env["KUBECONFIG"] = kubeconfig.string();

    ASSERT_TRUE(run.x.connected()) << "Xvfb did not start";
    env["DISPLAY"] = run.x.display();
    run.program.emplace(std::vector<std::string>{MEROVAN_EXE}, env,
                        run.dirs.root / "program-output.txt");
    run.window = run.x.wait_for_window("Merovan", 60s);
    ASSERT_TRUE(run.window) << read_file(run.dirs.root / "program-output.txt");
    const auto drawn = [&] {
        const auto s = run.x.capture(*run.window);
        return s && s->distinct_colors() > 20;
    };
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!drawn() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(250ms);
    }
}

TEST(Program, SyntheticTapsActWithoutFurtherInput) {
    IdleProgram run;
    ASSERT_NO_FATAL_FAILURE(start_idle(run));
    const RunDirs& dirs = run.dirs;
    XvfbSession& x = run.x;
    ChildProcess& program = *run.program;
    const auto& window = run.window;
    const fs::path shots = fs::path(MEROVAN_SCREENSHOT_PATH).parent_path();
    ASSERT_TRUE(still_picture(x, *window));

    // A press and a release at once on a checkbox, the pointer resting on it.
    ASSERT_TRUE(x.move_pointer(*window, SELECT_ALL_X, SELECT_ALL_Y));
    const std::optional<Screenshot> unticked = still_picture(x, *window);
    ASSERT_TRUE(unticked);
    ASSERT_TRUE(x.tap());
    std::this_thread::sleep_for(1500ms);
    const std::optional<Screenshot> ticked = x.capture(*window);
    ASSERT_TRUE(ticked);
    EXPECT_TRUE(ticked->write_png(shots / "program-tap-ticked.png"));
    EXPECT_GT(changed_pixels(*unticked, *ticked, SELECT_ALL_X - 9, SELECT_ALL_Y - 9,
                             SELECT_ALL_X + 9, SELECT_ALL_Y + 9),
              10)
        << "the tap did not tick the box";

    // File > Exit, the pointer left on "Exit": the program ends by itself.
    ASSERT_TRUE(x.move_pointer(*window, FILE_X, FILE_Y));
    ASSERT_TRUE(still_picture(x, *window));
    ASSERT_TRUE(x.tap());
    const std::optional<Screenshot> menu = still_picture(x, *window);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->write_png(shots / "program-file-menu.png"));
    ASSERT_TRUE(x.move_pointer(*window, EXIT_X, EXIT_Y));
    ASSERT_TRUE(still_picture(x, *window));
    ASSERT_TRUE(x.tap());
    const auto status = program.wait_for_exit(3s);
    ASSERT_TRUE(status) << "the program still runs 3 s after File > Exit";
    EXPECT_EQ(*status, 0) << read_file(dirs.root / "program-output.txt");
}

// The processor time (user and system) a process has used, in clock ticks.
std::optional<long> cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name (which may hold spaces) in
    // parentheses: state is field 3, utime 14 and stime 15.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::stol(field);
        } else if (i == 15) {
            stime = std::stol(field);
        }
    }
    return utime + stime;
}

TEST(Program, AButtonHeldStillDrawsNoFrames) {
    // Nothing to report, so that only the hold could keep frames coming.
    IdleProgram run;
    ASSERT_NO_FATAL_FAILURE(start_idle(run));
    const RunDirs& dirs = run.dirs;
    XvfbSession& x = run.x;
    ChildProcess& program = *run.program;
    const auto& window = run.window;
    ASSERT_TRUE(x.move_pointer(*window, SELECT_ALL_X, SELECT_ALL_Y));
    const std::optional<Screenshot> unticked = still_picture(x, *window);
    ASSERT_TRUE(unticked);

    // The "Select all pods" box held down, the pointer still: after the
    // frames of the press, ten seconds cost next to no processor time (a
    // frame with software OpenGL costs milliseconds; a frame loop that kept
    // drawing would use most of a core).
    ASSERT_TRUE(x.press());
    std::this_thread::sleep_for(1s);
    const std::optional<long> before = cpu_ticks(program.pid());
    std::this_thread::sleep_for(10s);
    const std::optional<long> after = cpu_ticks(program.pid());
    ASSERT_TRUE(before && after);
    const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    ::testing::Test::RecordProperty("ticks_held_still_10s", std::to_string(*after - *before));
    EXPECT_LE(*after - *before, ticks_per_second / 5)
        << "ticks in 10 s held still, " << ticks_per_second << " a second";

    // The release still acts: the box is ticked without further input.
    ASSERT_TRUE(x.release());
    std::this_thread::sleep_for(1500ms);
    const std::optional<Screenshot> ticked = x.capture(*window);
    ASSERT_TRUE(ticked);
    EXPECT_GT(changed_pixels(*unticked, *ticked, SELECT_ALL_X - 9, SELECT_ALL_Y - 9,
                             SELECT_ALL_X + 9, SELECT_ALL_Y + 9),
              10)
        << "the release did not tick the box";
    ASSERT_TRUE(x.request_close(*window));
    const auto status = program.wait_for_exit(60s);
    ASSERT_TRUE(status) << "the program did not exit after the close request";
    EXPECT_EQ(*status, 0) << read_file(dirs.root / "program-output.txt");
}

TEST(Program, WithoutADisplayLogsTheFrameworkFailureAndExitsWithZero) {
    const RunDirs dirs;
    const fs::path& root = dirs.root;
    const fs::path& home = dirs.home;
    const fs::path& data = dirs.data;

    std::map<std::string, std::string> env = program_env("", home, data);
    env.erase("DISPLAY");
    ChildProcess program({MEROVAN_EXE}, env, root / "program-output.txt");
    const auto status = program.wait_for_exit(60s);
    ASSERT_TRUE(status) << "the program did not stop without a display";
    EXPECT_EQ(*status, 0) << read_file(root / "program-output.txt");

    std::string log;
    for (const auto& entry : fs::directory_iterator(data / "merovan" / "logs")) {
        log += read_file(entry.path());
    }
    EXPECT_NE(log.find("merovan\x1b[0m\x1b[2m:\x1b[0m Failed to run: "), std::string::npos) << log;
}

} // namespace
} // namespace merovan::test
