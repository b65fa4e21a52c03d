#pragma once
// The once-per-run check for another version of the program. Its per-frame
// step runs as the third step of every frame.

#include "config.h"

namespace merovan {

namespace gui {
class Context;
}

class UpdateNotifier {
public:
    // No check started yet; `config` is the run's settings record, whose
    // skipped versions the check reads and extends.
    explicit UpdateNotifier(SharedConfig config);

    // One frame of the check.
    void show(gui::Context& ctx);

private:
    SharedConfig config_;
    bool open_ = true;
};

} // namespace merovan
