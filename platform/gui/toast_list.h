#pragma once
// Transient notifications (toasts), the data side: a list of info and error
// notices, each with a caption, a time it stays on screen and an optional
// time-out progress bar. The list only ages its entries by the time it is told
// has passed; drawing (platform/gui/toasts.h) and the clock live elsewhere, so
// the list is plain data usable from the core without any GUI library.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace merovan::gui {

enum class ToastKind { Info, Error };

// One notification as it is raised.
struct Toast {
    ToastKind kind = ToastKind::Info;
    std::string caption;
    std::chrono::duration<double> duration{0.0};
    bool show_progress_bar = false;
};

// A toast on the list with the time it has been shown so far.
struct ShownToast {
    std::uint64_t id = 0;
    Toast toast;
    std::chrono::duration<double> elapsed{0.0};
    // False until the first advance(): the time before a toast is first
    // drawn (an idle window draws no frames) does not count against it.
    bool started = false;

    // Share of the duration still left, from 1 (just raised) down to 0.
    double remaining_fraction() const;
};

// The notifications currently raised, oldest first.
class ToastList {
public:
    // Raises a toast; it is shown from the next drawn frame on.
    void add(Toast toast);
    // Ages every toast that was already on screen by dt, drops those whose
    // duration has run out, and marks the new ones as started.
    void advance(std::chrono::duration<double> dt);
    // Drops every toast.
    void clear() { toasts_.clear(); }

    bool empty() const { return toasts_.empty(); }
    std::size_t size() const { return toasts_.size(); }
    const std::vector<ShownToast>& toasts() const { return toasts_; }

private:
    std::vector<ShownToast> toasts_;
    std::uint64_t next_id_ = 1;
};

} // namespace merovan::gui
