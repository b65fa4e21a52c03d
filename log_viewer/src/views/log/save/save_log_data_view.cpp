#include "views/log/save/save_log_data_view.h"

#include "views/log/save/save_log_data_view_thread.h"

#include "platform/logging/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace merovan {

namespace {

const logging::Logger log{"merovan::save_log_data_view"};

// The toast of a save to `path` that failed with `error`.
gui::Toast failed_toast(const std::string& path, const Error& error) {
    return gui::Toast{gui::ToastKind::Error,
                      fmt::format("Failed to save to {}: {}", path, error.message),
                      SAVE_FAILED_TOAST_DURATION, true};
}

} // namespace

void SaveLogDataView::save(std::shared_ptr<const LogStore> store, SaveColumns columns,
                           gui::ToastList& toasts) {
    std::erase_if(running_, [](const auto& outcome) { return outcome.ready(); });
    const std::optional<std::string> path = choose_path ? choose_path() : std::nullopt;
    if (!path) {
        return;
    }
    auto file = SaveFile::create(*path);
    if (!file) {
        log.error("Failed to write file: {}", file.error().message);
        toasts.add(failed_toast(*path, file.error()));
        return;
    }
    if (!store) {
        // Nothing to write: the new file stays empty.
        if (auto closed = file->close(); !closed) {
            log.error("Failed to write file: {}", closed.error().message);
            toasts.add(failed_toast(*path, closed.error()));
        }
        return;
    }
    // The thread holds the inbox, not the tab: its toast reaches the frame
    // even when the tab is not drawn or gone by then.
    SaveReport report = [inbox = toasts.inbox(), path = *path,
                         repaint = repaint](const Result<void>& outcome) {
        if (!outcome.ok()) {
            inbox->post(failed_toast(path, outcome.error()));
        }
        if (repaint) {
            repaint();
        }
    };
    running_.push_back(
        start_save_thread(std::move(store), *path, std::move(*file), columns, std::move(report)));
}

std::size_t SaveLogDataView::running() const {
    return static_cast<std::size_t>(std::count_if(
        running_.begin(), running_.end(), [](const auto& outcome) { return !outcome.ready(); }));
}

} // namespace merovan
