// Starting a log tab's stream (kept apart: the stream's headers bring in the
// async runtime).
#include "views/log/log_view.h"

#include "kube_svc/lists/kube_svc.h"
#include "kube_svc/stream/log_stream.h"

namespace merovan {

void LogView::load_logs(KubeSvc& kube_svc, LoadPodsData request,
                        const std::vector<SavedSearch>& default_searches,
                        async::RepaintFn repaint) {
    // A save that ends asks for a frame too, so that a failure shows at once.
    saver.repaint = repaint;
    stream = std::make_shared<LogStreamData>(
        kube_svc.get_log_stream(request.context, request.pods, request.since, request.previous,
                                default_searches, std::move(repaint)));
    attach(LogSource{stream->data, stream->search_svc});
}

} // namespace merovan
