#pragma once
// The text of a saved log file, row by row: the chosen leading columns, each
// followed by a tab (the container by two), then the message and "\n".
// Nothing is quoted or escaped.
//
//   SavedRowFormatter rows{SaveColumns{.show_timestamp = true}};
//   std::string out;
//   rows.append(out, line);   // "2024-03-05 07:08:09.120 UTC\tmessage\n"

#include "kube_svc/store/log_data.h"
#include "util/time.h"

#include <chrono>
#include <cstdint>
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

// Formats the rows of one save. Stored rows come in time order, so it keeps
// the text of the last whole second it wrote and only adds the fraction for
// the rows of that second.
class SavedRowFormatter {
public:
    explicit SavedRowFormatter(SaveColumns columns) : columns_(columns) {}

    // Appends the saved-file line of `line` to `out`. A line without a
    // timestamp gets no timestamp column (and no tab for it) even with
    // show_timestamp on.
    void append(std::string& out, const LogData& line);
    // Appends only the leading columns of `line` (what comes before its
    // message).
    void append_columns(std::string& out, const LogData& line);

    // Appends the timestamp text of `time` (as format_timestamp writes it).
    void append_time(std::string& out, UtcDateTime time);

private:
    SaveColumns columns_;
    std::int64_t second_ = INT64_MIN; // the whole second second_text_ holds
    std::string second_text_;         // "YYYY-MM-DD HH:MM:SS"
};

// Appends the saved-file line of `line` to `out` (one row by itself).
void append_saved_row(std::string& out, const LogData& line, SaveColumns columns);

} // namespace merovan
