#include "update_notifier.h"

#include <utility>

namespace merovan {

UpdateNotifier::UpdateNotifier(SharedConfig config) : config_(std::move(config)) {}

void UpdateNotifier::show(gui::Context& /*ctx*/) {
    // Nothing yet: the version check itself is a later piece of work; the frame step already calls
    // this.
}

} // namespace merovan
