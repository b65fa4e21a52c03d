#pragma once
// Opening a web page in the user's browser: `xdg-open` started directly
// (posix_spawn, found on PATH, no shell), the address as its one argument.

#include "platform/base/result.h"

#include <string>

namespace merovan::gui {

// Starts `xdg-open url` and returns at once; a helper thread reaps it. Fails
// when the program cannot be started. What the browser then does is its own
// concern.
Result<void> open_url(const std::string& url);

} // namespace merovan::gui
