/*
 * Lower-cases names and filters, and caches which rows of a list contain the filter. refilter
 * rebuilds the shown flags and row indices from lowered_names_, which update has filled for the
 * same list beforehand.
 */
#include "views/list_filter.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace merovan {

std::string lower_text(std::string_view text) {
    // A byte with the top bit clear is ASCII; a single byte with it set sends the whole text
    // through ICU.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) {
        std::string lowered{text};
        for (char& c : lowered) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return lowered;
    }
    icu::UnicodeString wide = icu::UnicodeString::fromUTF8(
        icu::StringPiece{text.data(), static_cast<std::int32_t>(text.size())});
    wide.toLower(icu::Locale::getRoot());
    std::string lowered;
    wide.toUTF8String(lowered);
    return lowered;
}

bool filter_keeps(std::string_view name, std::string_view filter) {
    return lowered_filter_keeps(lower_text(name), lower_text(filter));
}

void FilteredRows::refilter(std::string_view filter) {
    ++version_;
    filter_ = std::string{filter};
    const std::string lowered_filter = lower_text(filter);
    // shown_ takes the list's length here, so update's size check notices a list of another length
    // next time.
    shown_.assign(lowered_names_.size(), 0);
    rows_.clear();
    for (std::size_t i = 0; i < lowered_names_.size(); ++i) {
        if (lowered_filter_keeps(lowered_names_[i], lowered_filter)) {
            shown_[i] = 1;
            rows_.push_back(i);
        }
    }
}

} // namespace merovan
