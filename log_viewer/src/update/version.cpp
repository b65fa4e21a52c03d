/*
 * Returns the MEROVAN_VERSION text, which the update notifier compares with the server's offered
 * version.
 */
#include "update/version.h"

namespace merovan {

const char* program_version() {
    return MEROVAN_VERSION;
}

} // namespace merovan
