/*
 * Starts saves of a log tab to files and reports their failures. save creates the file on the
 * calling thread and hands it to a save thread. poll collects finished outcomes and turns every
 * failure, including the creation and close errors that save recorded, into an error toast.
 */
#include "save_log_data_view.h"

#include "save_log_data_view_thread.h"

#include "platform/logging/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace merovan {

namespace {
const logging::Logger log{"merovan::save_log_data_view"};
} // namespace

void SaveLogDataView::save(std::shared_ptr<const LogStore> store, SaveColumns columns) {
    // An unset choose_path is treated like a cancelled dialog: no file is created.
    const std::optional<std::string> path = choose_path ? choose_path() : std::nullopt;
    if (!path) {
        return;
    }
    auto file = SaveFile::create(*path);
    if (!file) {
        log.error("Failed to write file: {}", file.error().message);
        failed_.push_back(Failed{*path, file.error()});
        return;
    }
    if (!store) {
        // Nothing to write: the new file stays empty.
        if (auto closed = file->close(); !closed) {
            log.error("Failed to write file: {}", closed.error().message);
            failed_.push_back(Failed{*path, closed.error()});
        }
        return;
    }
    running_.push_back(Running{
        *path, start_save_thread(std::move(store), *path, std::move(*file), columns, repaint)});
}

void SaveLogDataView::poll(gui::ToastList& toasts) {
    // Finished saves leave running_ here; one still in progress stays for a later poll.
    std::erase_if(running_, [&](const Running& save) {
        const Result<void>* outcome = save.outcome.poll();
        if (outcome == nullptr) {
            return false;
        }
        if (!outcome->ok()) {
            failed_.push_back(Failed{save.path, outcome->error()});
        }
        return true;
    });
    for (const Failed& failure : failed_) {
        toasts.add(
            gui::Toast{gui::ToastKind::Error,
                       fmt::format("Failed to save to {}: {}", failure.path, failure.error.message),
                       SAVE_FAILED_TOAST_DURATION, true});
    }
    // Cleared after toasting, so each failure is shown once.
    failed_.clear();
}

} // namespace merovan
