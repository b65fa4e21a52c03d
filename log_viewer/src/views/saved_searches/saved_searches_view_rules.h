#pragma once
// The "Saved searches" tab's rules apart from drawing: which saved searches
// the filter shows and the deletion by id.

#include "types/saved_search.h"

#include <boost/uuid/uuid.hpp>

#include <cstddef>
#include <string_view>
#include <vector>

namespace merovan {

// Indices of the saved searches whose name, lower-cased, contains `filter`,
// lower-cased, in list order (an empty filter shows every one).
std::vector<std::size_t> shown_saved_searches(const std::vector<SavedSearch>& searches,
                                              std::string_view filter);

// Removes the first saved search with this id (the list closes up); false,
// and nothing changes, when none has it.
bool remove_saved_search(std::vector<SavedSearch>& searches, const boost::uuids::uuid& id);

} // namespace merovan
