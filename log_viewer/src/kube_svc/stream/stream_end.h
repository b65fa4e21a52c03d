#pragma once
// The rule for when a stream task's stream is over: at the end of each
// opening of its log request the task gathers how the opening ended and what
// it brought, and ends for good when stream_ends says so (else it reopens,
// unless the tab is stopping). No I/O: plain facts in, a decision out.
//
//   OpeningEnd end{.previous = task.previous, .admitted_any = true, .last_line = last};
//   if (stream_ends(end) || tab_stopping) { co_return; }

#include <string_view>

namespace merovan {

// How one opening of a log request ended and what it brought.
struct OpeningEnd {
    bool previous = false;           // previous logs, which are read once
    bool read_error = false;         // the body broke off with a read error
    bool receiver_gone = false;      // the line worker takes no more lines
    bool stop_signalled = false;     // the tab's stop signal changed
    bool admitted_any = false;       // a complete line got past the repeat filter
    std::string_view last_line = {}; // the last line admitted, undecoded
    unsigned http_status = 200;
};

// Whether an HTTP status refuses a log request (anything but 2xx); the body
// of such an answer (a Status, a gateway's error page) is delivered once.
bool refused_status(unsigned http_status);

// Whether the stream is over after this opening: previous logs, a read
// error, a line worker that is gone, the stop signal, an opening without a
// new complete line (a reopen that brought only repeats included), an empty
// last line, a refused request, or a last line that is a Status object whose
// code is not 200.
bool stream_ends(const OpeningEnd& end);

} // namespace merovan
