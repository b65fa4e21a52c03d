// Making, starting and ending a log tab's stream handle (kept apart: the
// stream's headers bring in the async runtime, and the tab's constructor and
// destructor need the complete LogStreamData to destroy its unique_ptr).
#include "views/log/log_view.h"

#include "kube_svc/lists/kube_svc.h"
#include "kube_svc/stream/log_stream.h"

#include <utility>

namespace merovan {

LogView::LogView(std::uint64_t tab_number, Subscription own_subscription,
                 MonotonicClock time_source)
    : subscription(std::move(own_subscription)), clock(std::move(time_source)), created(clock()),
      number(tab_number) {
    table.state.clock = clock;
}

// Destroying the stream's handle stops the stream; the tab is its only owner
// (the start task, the stream tasks and the line worker hold the store, the
// search service and the queue's ends, never the handle).
LogView::~LogView() = default;

void LogView::load_logs(KubeSvc& kube_svc, LoadPodsData request,
                        const std::vector<SavedSearch>& default_searches,
                        async::RepaintFn repaint) {
    // A save that ends asks for a frame too, so that a failure shows at once.
    saver.repaint = repaint;
    stream = std::make_unique<LogStreamData>(
        kube_svc.get_log_stream(request.context, request.pods, request.since, request.previous,
                                default_searches, std::move(repaint)));
    attach(LogSource{stream->data, stream->search_svc});
}

} // namespace merovan
