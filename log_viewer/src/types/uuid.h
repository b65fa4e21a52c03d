#pragma once
// Identifiers of searches, saved searches and lines.

#include <boost/uuid/uuid.hpp>

namespace merovan {

// A new random version-4 UUID.
boost::uuids::uuid new_uuid();

} // namespace merovan
