#include "types/uuid.h"

#include <boost/uuid/random_generator.hpp>

namespace merovan {

boost::uuids::uuid new_uuid() {
    // One generator per thread: seeding it reads the system's entropy source.
    thread_local boost::uuids::random_generator generator;
    return generator();
}

} // namespace merovan
