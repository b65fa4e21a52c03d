#pragma once
// The platform's native save-file dialog (GTK 3), modal, on the UI thread.

#include <optional>
#include <string>

namespace merovan {

// Shows the save dialog ("Save File", "Save" / "Cancel", overwrite
// confirmation, one "Logfile" filter for "*.log", no preset folder or name)
// and waits for the user. The chosen path; nothing on cancel, on closing the
// dialog, for a path that is not valid UTF-8, or when GTK cannot start. The
// toolkit's pending events are handled before it returns.
std::optional<std::string> show_save_dialog();

} // namespace merovan
