#pragma once
// Transient notifications (toasts), the data side: a list of info and error
// notices, each with a caption, a time it stays on screen and an optional
// time-out progress bar. The list only ages its entries by the time it is told
// has passed; drawing (platform/gui/toasts.h) and the clock live elsewhere, so
// the list is plain data usable from the core without any GUI library. Other
// threads raise toasts through the list's inbox, which the frame empties into
// the list every frame (show_toasts):
//
//   std::shared_ptr<ToastInbox> inbox = ctx.toasts.inbox();   // UI thread
//   inbox->post(Toast{...}); repaint();                       // any thread

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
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

// Toasts raised on other threads for a ToastList, waiting until the list's
// thread takes them in. Whoever posts also asks the GUI for a frame, so that
// an idle window shows the toast.
class ToastInbox {
public:
    // Queues a toast; any thread.
    void post(Toast toast);
    // The queued toasts, oldest first; the inbox is empty afterwards.
    std::vector<Toast> take();

private:
    std::mutex mutex_;
    std::vector<Toast> posted_;
};

// The notifications currently raised, oldest first.
class ToastList {
public:
    // The inbox whose toasts this list takes in; it may outlive the list.
    std::shared_ptr<ToastInbox> inbox() const { return inbox_; }
    // Raises every toast posted to the inbox since the last call, in order.
    void take_posted();

    // Raises a toast; it is shown from the next drawn frame on.
    void add(Toast toast);
    // Ages every toast that was already on screen by dt, drops those whose
    // duration has run out, and marks the new ones as started.
    void advance(std::chrono::duration<double> dt);
    void clear() { toasts_.clear(); }

    bool empty() const { return toasts_.empty(); }
    std::size_t size() const { return toasts_.size(); }
    const std::vector<ShownToast>& toasts() const { return toasts_; }

private:
    std::vector<ShownToast> toasts_;
    std::uint64_t next_id_ = 1;
    std::shared_ptr<ToastInbox> inbox_ = std::make_shared<ToastInbox>();
};

} // namespace merovan::gui
