#pragma once
// One saved search: kept in the settings record, run in new log tabs when its
// default flag is set.

#include "types/query.h"
#include "types/rgba.h"

#include <boost/uuid/uuid.hpp>

#include <string>

namespace merovan {

// One saved search. `editing` lives only in memory: it is never stored and is
// false for every entry that is read or created.
struct SavedSearch {
    boost::uuids::uuid id{};
    std::string name;
    Query query;
    Rgba color;
    char32_t icon = U'\u23FA';
    bool default_ = false; // stored as "default": run in every newly opened log tab
    bool editing = false;
};

} // namespace merovan
