#pragma once
// The repaint request handed to background work: asks the GUI to draw a new
// frame. Must be callable from any thread.

#include <functional>

namespace merovan::async {

using RepaintFn = std::function<void()>;

} // namespace merovan::async
