#pragma once
// The coloured one-line label of a saved search, shown by the "Saved
// searches" tab's rows and the log tab's saved-search menu.

#include "platform/gui/widgets.h"
#include "types/saved_search.h"

namespace merovan {

// The label of a saved search: its icon in its colour, then after 2 points of
// space its name in `text_color`, both in the proportional font at `text_size`.
gui::RichText text_for_saved_search(const SavedSearch& search, gui::Color text_color,
                                    float text_size);

} // namespace merovan
