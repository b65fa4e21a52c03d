#pragma once
// The once-per-run check for another version of the program. Its per-frame
// step runs as the third step of every frame: the first frame starts the
// "update_check" thread, later frames poll its result without blocking and,
// when the vendor offers a version other than the program's own that the user
// has not skipped, draw the "New version available" window with the download
// link, "Skip this version" (remembered in the settings record) and "Remind
// me later" (closes it for this run). Every failure of the check is silent.

#include "config/config.h"
#include "platform/async/promise.h"
#include "platform/base/result.h"
#include "update/update_check.h"

#include <imgui.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace merovan {

namespace gui {
class Context;
}

// Where the check asks and how long it waits.
struct UpdateCheckSettings {
    // Nothing: the check is off (the configured address is not an https URL).
    std::optional<UpdateServer> server;
    std::chrono::milliseconds limit = std::chrono::seconds(30);

    // The configured address (configured_update_address()) with the 30 s limit.
    static UpdateCheckSettings from_environment();
};

// Opens a web page in the user's browser.
using OpenUrlFn = std::function<void(const std::string& url)>;

class UpdateNotifier {
public:
    // No check started yet; `config` is the run's settings record, whose
    // skipped versions the check reads and extends. `open_url` defaults to
    // the browser (gui::open_url).
    explicit UpdateNotifier(SharedConfig config,
                            UpdateCheckSettings settings = UpdateCheckSettings::from_environment(),
                            OpenUrlFn open_url = {});

    // One frame of the check.
    void show(gui::Context& ctx);

    // Whether the check has delivered its result (for tests).
    bool finished() const { return promise_ && promise_->ready(); }

    static constexpr const char* WINDOW_TITLE = "New version available";

private:
    void start(gui::Context& ctx);
    void window(gui::Context& ctx, const VersionInfo& info);

    std::optional<async::Promise<Result<VersionInfo>>> promise_;
    SharedConfig config_;
    bool open_ = true;
    UpdateCheckSettings settings_;
    OpenUrlFn open_url_;
    ImVec2 content_size_{0.0f, 0.0f}; // what the window's content took last frame
};

} // namespace merovan
