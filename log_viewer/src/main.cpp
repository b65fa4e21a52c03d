// Merovan: reads and searches the logs of Kubernetes containers.

#include "main/app_creator.h"
#include "main/app_icon.h"
#include "main/velmar.h"
#include "platform/gui/app.h"
#include "platform/logging/log.h"
#include "platform/logging/setup.h"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

int main() {
    using namespace merovan;
    const logging::Logger log{"merovan"};

    // First the diagnostic log: without it every record of the run is discarded.
    std::optional<logging::LogWriter> log_writer;
    if (Result<logging::LogWriter> writer = logging::init(); writer) {
        log_writer.emplace(std::move(writer.value()));
    } else {
        std::fprintf(stderr, "Failed to init logger: %s\n", writer.error().message.c_str());
    }
    const auto stop_log = [&] {
        if (log_writer) {
            log_writer->shutdown();
        }
    };

    Result<IconData> icon = load_app_icon();
    if (!icon) {
        std::fprintf(stderr, "Failed to load app icon: %s\n", icon.error().message.c_str());
        stop_log();
        return 1;
    }

    gui::WindowOptions options;
    options.app_name = "Merovan";
    options.initial_width = 1600.0f;
    options.initial_height = 800.0f;
    options.icon = gui::AppIcon{icon->width, icon->height, std::move(icon->rgba)};

    // Returns once the window has closed.
    std::optional<Error> fatal;
    const Result<void> ran =
        gui::run_app(options, [&](gui::CreationContext& cc) -> Result<std::unique_ptr<gui::App>> {
            const std::optional<std::string> stored =
                cc.storage != nullptr ? cc.storage->get_string("config") : std::nullopt;
            Result<std::unique_ptr<Velmar>> velmar = create_velmar(cc.ctx, stored, cc.repaint);
            if (!velmar) {
                fatal = velmar.error();
                return velmar.error();
            }
            return std::unique_ptr<gui::App>(std::move(velmar.value()));
        });

    int status = 0;
    if (fatal) {
        std::fprintf(stderr, "%s\n", fatal->message.c_str());
        log.error("{}", fatal->message);
        status = 1;
    } else if (!ran) {
        log.error("Failed to run: {}", ran.error().message);
    }
    // Last, so that the records of the run's end are written (waits at most
    // 100 ms + 1 s).
    stop_log();
    return status;
}
