#include "platform/gui/toast_list.h"

#include <algorithm>
#include <utility>

namespace merovan::gui {

double ShownToast::remaining_fraction() const {
    const double total = toast.duration.count();
    if (!(total > 0.0)) {
        return 0.0;
    }
    return std::clamp(1.0 - elapsed.count() / total, 0.0, 1.0);
}

void ToastInbox::post(Toast toast) {
    const std::lock_guard lock(mutex_);
    posted_.push_back(std::move(toast));
}

std::vector<Toast> ToastInbox::take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(posted_, {});
}

void ToastList::take_posted() {
    for (Toast& toast : inbox_->take()) {
        add(std::move(toast));
    }
}

void ToastList::add(Toast toast) {
    toasts_.push_back(ShownToast{next_id_++, std::move(toast), {}, false});
}

void ToastList::advance(std::chrono::duration<double> dt) {
    for (ShownToast& t : toasts_) {
        if (!t.started) {
            t.started = true;
        } else if (dt.count() > 0.0) {
            t.elapsed += dt;
        }
    }
    // A toast goes once the time it was given has fully passed; a duration
    // that is not a positive number never stays.
    std::erase_if(toasts_, [](const ShownToast& t) { return !(t.elapsed < t.toast.duration); });
}

} // namespace merovan::gui
