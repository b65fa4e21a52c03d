/*
 * Writes one saved row in a fixed column order: timestamp, pod, container, then the message, each
 * column chosen by its SaveColumns flag.
 */
#include "save_log_data_view_format.h"

#include "components/log_data_table_format.h"

namespace merovan {

void append_saved_row(std::string& out, const LogData& line, SaveColumns columns) {
    if (columns.show_timestamp) {
        if (const auto time = line.timestamp()) {
            append_timestamp(out, *time);
            out.push_back('\t');
        }
    }
    if (columns.show_pod) {
        out.append(line.pod());
        out.push_back('\t');
    }
    if (columns.show_container) {
        out.append(line.container());
        out.append("\t\t");
    }
    out.append(line.data());
    out.push_back('\n');
}

} // namespace merovan
