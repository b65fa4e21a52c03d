/*
 * Chooses which saved searches the filter shows and deletes one by id, without drawing anything.
 * Rows are returned as indices into the list, so a caller must stop using them before it removes a
 * search.
 */
#include "views/saved_searches/saved_searches_view_rules.h"

#include "views/list_filter.h"

#include <algorithm>
#include <string>

namespace merovan {

std::vector<std::size_t> shown_saved_searches(const std::vector<SavedSearch>& searches,
                                              std::string_view filter) {
    // The filter is lowered once, outside the loop; each name is lowered inside it, so both sides
    // of the test are lower-case text.
    const std::string lowered_filter = lower_text(filter);
    std::vector<std::size_t> shown;
    shown.reserve(searches.size());
    for (std::size_t i = 0; i < searches.size(); ++i) {
        if (lowered_filter_keeps(lower_text(searches[i].name), lowered_filter)) {
            shown.push_back(i);
        }
    }
    return shown;
}

bool remove_saved_search(std::vector<SavedSearch>& searches, const boost::uuids::uuid& id) {
    const auto found = std::find_if(searches.begin(), searches.end(),
                                    [&](const SavedSearch& search) { return search.id == id; });
    if (found == searches.end()) {
        return false;
    }
    searches.erase(found);
    return true;
}

} // namespace merovan
