#pragma once
// Opening a web page in the user's browser: `xdg-open` started directly
// (posix_spawn, found on PATH, no shell), the address as its one argument.
// Programs started so inherit standard input, output and error only: the
// cluster's connections and the program's files stay out of the browser.

#include "platform/base/result.h"

#include <string>
#include <vector>

namespace merovan::gui {

// Starts `xdg-open url` and returns at once; a helper thread reaps it. Fails
// when the program cannot be started. What the browser then does is its own
// concern.
Result<void> open_url(const std::string& url);

// Starts the program argv[0] (looked up on PATH unless it holds a "/") with
// the arguments `argv` and every descriptor above standard error closed in
// it, and returns at once; a helper thread reaps it. Fails when it cannot be
// started.
Result<void> start_detached(const std::vector<std::string>& argv);

} // namespace merovan::gui
