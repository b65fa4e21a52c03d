/*
 * Decides whether a stream ends after one opening from plain facts about it: any stop condition, a
 * non-2xx HTTP status, or a Status last line.
 */
#include "kube_svc/stream/stream_end.h"

#include "kube_svc/stream/line_splitter.h"
#include "kube_svc/stream/status_line.h"

namespace merovan {

bool refused_status(unsigned http_status) {
    return http_status < 200 || http_status > 299;
}

bool stream_ends(const OpeningEnd& end) {
    return end.previous || end.read_error || end.receiver_gone || end.stop_signalled ||
           !end.admitted_any || end.last_line.empty() || refused_status(end.http_status) ||
           status_line_stops(decode_utf8_lossy(end.last_line));
}

} // namespace merovan
