#pragma once
// The filter rule of the "Context" and "Pods" lists: a row stays when its name,
// lower-cased, contains the filter text, lower-cased.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace merovan {

// The text lower-cased by the Unicode rules (locale-independent); ASCII text
// takes a fast path with the same result.
std::string lower_text(std::string_view text);

// Whether a row named `name` stays under the filter `filter` (both as typed;
// an empty filter keeps every row, an empty name only the empty filter).
bool filter_keeps(std::string_view name, std::string_view filter);

// The same test for a name and a filter that are both lower-cased already.
inline bool lowered_filter_keeps(std::string_view lowered_name, std::string_view lowered_filter) {
    return lowered_name.find(lowered_filter) != std::string_view::npos;
}

// The rows that the filter shows of a list, cached: the lower-cased names are
// made once per list and the shown rows once per filter text, so a frame over a
// long list costs only a compare of the filter text. A list is identified by a
// generation number that its owner changes whenever it replaces the list.
class FilteredRows {
public:
    // Brings the cache up to date for `list`; `name_of(entry)` gives an entry's name.
    template <class List, class NameOf>
    void update(std::uint64_t generation, const List& list, NameOf name_of,
                std::string_view filter) {
        const bool new_list = !valid_ || generation != generation_ || list.size() != shown_.size();
        if (new_list) {
            lowered_names_.clear();
            lowered_names_.reserve(list.size());
            for (const auto& entry : list) {
                lowered_names_.push_back(lower_text(name_of(entry)));
            }
        }
        if (new_list || filter != filter_) {
            refilter(filter);
        }
        generation_ = generation;
        valid_ = true;
    }

    // Indices of the shown rows, in list order.
    const std::vector<std::size_t>& rows() const { return rows_; }
    // Whether row `index` of the list is shown.
    bool shown(std::size_t index) const { return index < shown_.size() && shown_[index] != 0; }
    // Changes whenever the shown rows are worked out anew (a new list or filter).
    std::uint64_t version() const { return version_; }

private:
    void refilter(std::string_view filter);

    bool valid_ = false;
    std::uint64_t generation_ = 0;
    std::uint64_t version_ = 0;
    std::string filter_;
    std::vector<std::string> lowered_names_;
    std::vector<std::uint8_t> shown_;
    std::vector<std::size_t> rows_;
};

} // namespace merovan
