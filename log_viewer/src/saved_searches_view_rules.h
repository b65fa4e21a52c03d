#pragma once
// The "Saved searches" tab's rules apart from drawing: which saved searches
// the filter shows, the deletion by id, and the colour as the colour picker
// takes and gives it.

#include "types/rgba.h"
#include "types/saved_search.h"

#include <boost/uuid/uuid.hpp>

#include <array>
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

// A colour as the colour picker edits it: straight (not premultiplied) red,
// green, blue and alpha in 0..1.
std::array<float, 4> straight_color(Rgba color);
// The colour the picker gave, premultiplied by its alpha as the searches
// keep it; components outside 0..1 are held within it.
Rgba premultiplied_color(const std::array<float, 4>& straight);

} // namespace merovan
