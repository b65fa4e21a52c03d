/*
 * Formats saved rows. append writes the chosen leading columns, then the message and a line feed.
 * append_time keeps the "YYYY-MM-DD HH:MM:SS" text of the last whole second it formatted. It
 * rebuilds that text with append_timestamp only when the second changes, and always adds the
 * fraction and zone with put_fraction_and_zone. append_saved_row uses a new formatter for each
 * row, so it never reuses a cached second.
 */
#include "views/log/save/save_log_data_view_format.h"

#include "components/log_data_table_format.h"

#include <array>
#include <cstring>

namespace merovan {

namespace {

// "YYYY-MM-DD HH:MM:SS" is the first part of every timestamp text.
constexpr std::size_t WHOLE_SECOND_CHARS = 19;

} // namespace

void SavedRowFormatter::append_time(std::string& out, UtcDateTime time) {
    using namespace std::chrono;
    const auto whole = floor<seconds>(time);
    // The empty check covers a first time that falls exactly in second INT64_MIN. For example,
    // 10:41:37.2 followed by 10:41:37.9 reuses the text, and only the fraction is rebuilt.
    if (whole.time_since_epoch().count() != second_ || second_text_.empty()) {
        second_ = whole.time_since_epoch().count();
        second_text_.clear();
        append_timestamp(second_text_, whole);
        second_text_.resize(WHOLE_SECOND_CHARS);
    }
    // Built in a local buffer and appended at once: one of these per row.
    std::array<char, 40> buf; // "YYYY-MM-DD HH:MM:SS.nnnnnnnnn UTC" is 33
    std::memcpy(buf.data(), second_text_.data(), WHOLE_SECOND_CHARS);
    char* p = buf.data() + WHOLE_SECOND_CHARS;
    // floor makes time minus whole zero or more, even before the epoch, so this is the nanoseconds
    // past the whole second.
    p = put_fraction_and_zone(p, duration_cast<nanoseconds>(time - whole).count());
    out.append(buf.data(), static_cast<std::size_t>(p - buf.data()));
}

void SavedRowFormatter::append(std::string& out, const LogData& line) {
    append_columns(out, line);
    out.append(line.data());
    out.push_back('\n');
}

void SavedRowFormatter::append_columns(std::string& out, const LogData& line) {
    if (columns_.show_timestamp) {
        if (const auto time = line.timestamp()) {
            append_time(out, *time);
            out.push_back('\t');
        }
    }
    if (columns_.show_pod) {
        out.append(line.pod());
        out.push_back('\t');
    }
    if (columns_.show_container) {
        out.append(line.container());
        out.append("\t\t");
    }
}

void append_saved_row(std::string& out, const LogData& line, SaveColumns columns) {
    SavedRowFormatter{columns}.append(out, line);
}

} // namespace merovan
