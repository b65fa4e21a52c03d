#pragma once
// The program's own version, as the version check compares it.

#define MEROVAN_VERSION "0.3.3"

namespace merovan {

// The program's own version text.
const char* program_version();

} // namespace merovan
