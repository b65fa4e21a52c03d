/*
 * Checks stream_ends, which decides from an OpeningEnd whether a log stream is left closed rather
 * than reopened. The stream ends on any of these: previous logs, a read error, a gone receiver or
 * a stop signal; no newly admitted line; an empty last line; a last line that is a stopping Status
 * object; or a refused HTTP status. An ordinary last line with none of these means a reopen. A
 * second suite checks refused_status, which accepts only the 200..299 range.
 */
#include "kube_svc/stream/stream_end.h"

#include <gtest/gtest.h>

#include <string>

namespace merovan {
namespace {

// A stamped line that is not JSON, so on its own it never ends the stream.
const std::string ORDINARY = "2024-05-01T10:00:01.000000000Z app started";
const std::string NOT_FOUND =
    R"({"kind":"Status","apiVersion":"v1","status":"Failure","message":"container not found",)"
    R"("reason":"NotFound","code":404})";
// Trailing carriage return, as a CRLF body leaves it. The status reader skips it, so this line
// still ends the stream.
const std::string NOT_FOUND_CR = NOT_FOUND + "\r";

// An opening of a live stream that delivered `last` as its last new line
// (which the case keeps).
OpeningEnd live(std::string_view last) {
    // Only admitted_any and last_line are set; every other member keeps its default. So the
    // outcome rests on the last line alone.
    return OpeningEnd{.admitted_any = true, .last_line = last};
}

struct EndCase {
    const char* name;
    OpeningEnd end;
    bool ends; // no reopen whatever the tab's flag says
};

class StreamEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(StreamEndTest, DecidesWhetherTheStreamIsOver) {
    EXPECT_EQ(stream_ends(GetParam().end), GetParam().ends);
}

// A flag such as previous or read_error ends the stream even after an ordinary last line. A JSON
// line whose status is not Success or Failure is not a Status object, so it reopens. Bytes that
// are not UTF-8 reopen as well. An HTTP 206 reopens because it lies in the accepted range.
INSTANTIATE_TEST_SUITE_P(
    Openings, StreamEndTest,
    ::testing::Values(
        EndCase{"OrdinaryLastLineReopens", live(ORDINARY), false},
        EndCase{"LastLineWithoutStampReopens", live("plain text"), false},
        EndCase{"PreviousLogsEnd",
                OpeningEnd{.previous = true, .admitted_any = true, .last_line = ORDINARY}, true},
        EndCase{"ReadErrorEnds",
                OpeningEnd{.read_error = true, .admitted_any = true, .last_line = ORDINARY}, true},
        EndCase{"ReceiverGoneEnds",
                OpeningEnd{.receiver_gone = true, .admitted_any = true, .last_line = ORDINARY},
                true},
        EndCase{"StopSignalEnds",
                OpeningEnd{.stop_signalled = true, .admitted_any = true, .last_line = ORDINARY},
                true},
        // A reopen that brought only repeats of delivered lines: the last
        // line of the opening before does not count.
        EndCase{"NoNewLineEnds", OpeningEnd{}, true}, EndCase{"EmptyLastLineEnds", live(""), true},
        EndCase{"StatusNotFoundEnds", live(NOT_FOUND), true},
        EndCase{"StatusNotFoundWithCarriageReturnEnds", live(NOT_FOUND_CR), true},
        EndCase{"StatusWithCode200Reopens",
                live(R"({"kind":"Status","status":"Success","code":200})"), false},
        EndCase{"StatusWithoutCodeEnds", live(R"({"status":"Failure","message":"gone"})"), true},
        EndCase{"JsonWithOtherStatusReopens", live(R"({"status":"Running","code":404})"), false},
        EndCase{"BytesNotUtf8Reopen", live("\xff\xfe log"), false},
        EndCase{"Http503Ends",
                OpeningEnd{.admitted_any = true, .last_line = ORDINARY, .http_status = 503}, true},
        EndCase{"Http404Ends",
                OpeningEnd{.admitted_any = true, .last_line = ORDINARY, .http_status = 404}, true},
        EndCase{"Http206Reopens",
                OpeningEnd{.admitted_any = true, .last_line = ORDINARY, .http_status = 206},
                false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Apart from its name, unrelated to the StatusCase of the status line test.
struct StatusCase {
    const char* name;
    unsigned http_status;
    bool refused;
};

class RefusedStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(RefusedStatusTest, RefusesAllButSuccess) {
    EXPECT_EQ(refused_status(GetParam().http_status), GetParam().refused);
}

// Boundaries on both sides: 199 and 300 are refused, while 200 and 299 are not. 407 and 502 are
// refused like any other answer outside the range.
INSTANTIATE_TEST_SUITE_P(Statuses, RefusedStatusTest,
                         ::testing::Values(StatusCase{"Informational199", 199, true},
                                           StatusCase{"Ok200", 200, false},
                                           StatusCase{"LastSuccess299", 299, false},
                                           StatusCase{"Redirect300", 300, true},
                                           StatusCase{"ProxyAuth407", 407, true},
                                           StatusCase{"BadGateway502", 502, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
} // namespace merovan
