#pragma once
// Saving a log tab's lines to a file: "💾" asks for a path in the native save
// dialog, the file is created on the UI thread and a save-to-file thread
// writes the rows (save_log_data_view_thread.h, format in
// save_log_data_view_format.h). A save that fails tells the user with an error
// toast "Failed to save to <path>: <error>"; a save that succeeds shows
// nothing. The save thread raises its toast through the frame's toast list
// (its inbox), so it shows whether the tab is drawn then, behind another tab
// or closed. One per log tab:
//
//   saver.save(store, columns, ctx.toasts);   // after the frame's locks are released

#include "kube_svc/store/log_store.h"
#include "views/log/save/save_log_data_view_dialog.h"
#include "views/log/save/save_log_data_view_format.h"

#include "platform/async/promise.h"
#include "platform/async/repaint.h"
#include "platform/base/result.h"
#include "platform/gui/toast_list.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace merovan {

// How long a failed save's toast stays.
inline constexpr std::chrono::seconds SAVE_FAILED_TOAST_DURATION{10};

class SaveLogDataView {
public:
    // Asks the user for the path (nothing: no save). The native dialog; tests
    // put their own in.
    std::function<std::optional<std::string>()> choose_path = show_save_dialog;
    // Asks the GUI for a frame when a save thread ends (any thread); none: no
    // request.
    async::RepaintFn repaint;

    // Called on the UI thread with no lock of the tab held. Asks for a path,
    // creates the file ("Failed to write file: " + error and an error toast on
    // failure) and, with a store, starts the save-to-file thread with the
    // columns as they were at the click; without a store the file stays
    // empty. A save thread that fails posts its error toast to `toasts`'
    // inbox, then asks for a frame.
    void save(std::shared_ptr<const LogStore> store, SaveColumns columns, gui::ToastList& toasts);

    // Saves whose thread has not ended yet.
    std::size_t running() const;

private:
    std::vector<async::Promise<Result<void>>> running_;
};

} // namespace merovan
