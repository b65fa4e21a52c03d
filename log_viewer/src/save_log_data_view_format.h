#pragma once
// The text of a saved log file, row by row: the chosen leading columns, each
// followed by a tab (the container by two), then the message and "\n".
// Nothing is quoted or escaped.
//
//   std::string out;
//   append_saved_row(out, line, SaveColumns{.show_timestamp = true});
//   // "2024-03-05 07:08:09.120 UTC\tmessage\n"

#include "kube_svc/store/log_data.h"

#include <string>

namespace merovan {

// The columns a save writes: the log tab's "Show timestamp", "Show pod" and
// "Show container" at the click.
struct SaveColumns {
    bool show_timestamp = false;
    bool show_pod = false;
    bool show_container = false;

    friend bool operator==(const SaveColumns&, const SaveColumns&) = default;
};

// Appends the saved-file line of `line` to `out`. A line without a timestamp
// gets no timestamp column (and no tab for it) even with show_timestamp on.
void append_saved_row(std::string& out, const LogData& line, SaveColumns columns);

} // namespace merovan
