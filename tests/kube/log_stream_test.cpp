// The streamed container log against the fake API server: chunks as they
// arrive, the body whatever the status, read errors as error items, and a
// read that can be cancelled.

#include "platform/kube/client.h"
#include "tests/kube/kube_test_support.h"
#include "tests/kube/run_async.h"
#include "tests/support/fake_apiserver.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace merovan::kube {
namespace {

namespace asio = boost::asio;
using test::client_for;
using test::FakeApiServer;
using test::run_async;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

// Builds the options of a followed read with time stamps over the last 1800 seconds; the first
// test checks that these four settings reach the server as the container, follow, sinceSeconds and
// timestamps query parameters, in that order.
LogOptions live(std::string container) {
    LogOptions o;
    o.container = std::move(container);
    o.follow = true;
    o.since_seconds = 1800;
    o.timestamps = true;
    return o;
}

// What reading a stream to its end gave: the bytes, and the error if it ended in one.
struct Body {
    // Stays 0 when stream_log itself fails, since the status is read only once a stream has been
    // opened.
    unsigned status = 0;
    std::string bytes;
    std::string error;
    // Counts the chunks that carried bytes, so a test can tell pieces delivered one by one from a
    // body handed over in one go.
    int chunks = 0;
};

// Reads until next() gives an empty optional, the normal end, or an error. On an error the bytes
// read so far stay in the Body, so a cut-short stream shows both. A failed request gets the prefix
// "request: ", which keeps it apart from a read error.
asio::awaitable<Body> read_all(const Client& client, std::string ns, std::string pod,
                               LogOptions options) {
    Body body;
    auto stream = co_await client.stream_log(std::move(ns), std::move(pod), std::move(options));
    if (!stream) {
        body.error = "request: " + stream.error().message;
        co_return body;
    }
    body.status = stream->status();
    while (true) {
        auto chunk = co_await stream->next();
        if (!chunk) {
            body.error = chunk.error().message;
            co_return body;
        }
        // An empty optional, as opposed to an error, marks the end of the body.
        if (!*chunk) {
            co_return body;
        }
        body.bytes += **chunk;
        ++body.chunks;
    }
}

// Keeps what follows the first space of each line and ends every line with a line feed, so "T
// one\nT two" gives "one\ntwo\n". A line without a space is kept whole, an empty line becomes
// "\n", and an empty input gives an empty string.
std::string text_only(const std::string& bytes) {
    // Drops the "2024-...Z " time stamps of each line.
    std::string out;
    std::size_t start = 0;
    while (start < bytes.size()) {
        auto end = bytes.find('\n', start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        const std::string line = bytes.substr(start, end - start);
        const auto space = line.find(' ');
        out += (space == std::string::npos ? line : line.substr(space + 1)) + "\n";
        start = end + 1;
    }
    return out;
}

// The fake server holds back everything after the first line until release() is called, so the
// first loop can only finish if the client hands over chunks before the response ends.
TEST(LogStream, LineArrivesBeforeTheResponseEnds) {
    FakeApiServer server(R"({"pods": [{"name": "web", "containers": ["app"],
        "logs": {"app": {"lines": ["one", "two"], "after": "close",
                         "faults": {"pause_after_lines": 1}}}}]})");
    auto client = client_for(server);
    ASSERT_TRUE(client.ok()) << client.error().message;
    auto seen = run_async([&]() -> asio::awaitable<std::vector<std::string>> {
        std::vector<std::string> got;
        auto stream = co_await client->stream_log("default", "web", live("app"));
        if (!stream) {
            got.push_back("error: " + stream.error().message);
            co_return got;
        }
        std::string bytes;
        // The server holds the second line back until released: the first
        // one must come through on its own.
        while (bytes.find('\n') == std::string::npos) {
            auto chunk = co_await stream->next();
            // An error or an end before the first line feed is recorded in the result rather than
            // thrown, so the ElementsAre check reports it.
            if (!chunk || !*chunk) {
                got.push_back("ended early");
                co_return got;
            }
            bytes += **chunk;
        }
        got.push_back(text_only(bytes));
        // Lets the server send the held-back line; the second loop then runs until the body ends
        // or a read fails.
        server.release();
        std::string rest;
        while (true) {
            auto chunk = co_await stream->next();
            if (!chunk || !*chunk) {
                break;
            }
            rest += **chunk;
        }
        got.push_back(text_only(rest));
        co_return got;
    }());
    EXPECT_THAT(seen, ElementsAre("one\n", "two\n"));
    // Exactly one request reached the log path, carrying the parameters built by live() and bearer
    // authorization.
    const auto requests = server.requests_to("/api/v1/namespaces/default/pods/web/log");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_THAT(requests[0].params,
                ElementsAre(Pair("container", "app"), Pair("follow", "true"),
                            Pair("sinceSeconds", "1800"), Pair("timestamps", "true")));
    EXPECT_EQ(requests[0].auth, "bearer");
}

// A refused log request still opens a stream: the error stays empty, and the status document the
// server sends comes through as ordinary body bytes.
TEST(LogStream, RefusalsHandBackTheStatusBody) {
    FakeApiServer server(R"({"pods": [{"name": "web", "containers": ["app"],
        "containerStatuses": [{"name": "app", "state": {"waiting": {"reason": "ErrImagePull"}}}]}]})");
    auto client = client_for(server);
    ASSERT_TRUE(client.ok()) << client.error().message;
    struct Case {
        const char* pod;
        const char* container;
        unsigned status;
        const char* message;
    };
    // The messages are matched against the raw JSON text, so the quotes inside them appear escaped
    // as \" in the body.
    const Case cases[] = {
        {"web", "app", 400,
         "container \\\"app\\\" in pod \\\"web\\\" is waiting to start: ErrImagePull"},
        {"web", "nope", 400, "container nope is not valid for pod web"},
        {"gone", "app", 404, "pods \\\"gone\\\" not found"},
    };
    for (const auto& c : cases) {
        // Names the failing pod/container pair in the gtest output.
        SCOPED_TRACE(c.pod + std::string("/") + c.container);
        const Body body = run_async(read_all(*client, "default", c.pod, live(c.container)));
        EXPECT_EQ(body.error, "");
        EXPECT_EQ(body.status, c.status);
        EXPECT_THAT(body.bytes, HasSubstr(c.message));
        EXPECT_EQ(body.bytes.back(), '\n') << "the Status document ends in a line feed";
    }
}

TEST(LogStream, BytesArriveUnchangedHoweverTheyAreChunked) {
    FakeApiServer server(R"({"pods": [{"name": "web", "containers": ["split", "long"],
        "logs": {"split": {"lines": ["a\r", {"hex": "ff fe 41"}, "", "last"],
                           "final_newline": false, "faults": {"chunk_bytes": 3}},
                 "long": {"faults": {"long_line_bytes": 1048576}}}}]})");
    auto client = client_for(server);
    ASSERT_TRUE(client.ok()) << client.error().message;
    // Unlike live(), this leaves every option except the container at its default, so the bytes
    // are compared whole rather than through text_only.
    LogOptions plain;
    plain.container = "split";
    const Body split = run_async(read_all(*client, "default", "web", plain));
    EXPECT_EQ(split.error, "");
    EXPECT_EQ(split.status, 200u);
    // The carriage return, the non-text bytes and the empty line pass through unaltered: 3 + 4 + 1
    // + 4 gives 12 bytes.
    EXPECT_TRUE(split.bytes == "a\r\n\xff\xfe\x41\n\nlast")
        << "raw bytes, the last line without its line feed";
    // More than four chunks for four lines shows that chunks are delivered as they come, not
    // regrouped into lines.
    EXPECT_GT(split.chunks, 4) << "lines split across chunks arrive in pieces";

    plain.container = "long";
    const Body long_line = run_async(read_all(*client, "default", "web", plain));
    EXPECT_EQ(long_line.error, "");
    // 1048576 bytes of 'x' plus the line feed: a line of one mebibyte arrives whole, with nothing
    // cut off.
    EXPECT_EQ(long_line.bytes.size(), 1048577u);
    EXPECT_TRUE(long_line.bytes == std::string(1048576, 'x') + "\n");
}

// The first container ends its body cleanly after two of its three lines, and the second cuts it
// off; only the second may yield an error, and its bytes read so far must still be kept.
TEST(LogStream, EndsNormallyOrWithAReadError) {
    FakeApiServer server(R"({"pods": [{"name": "web", "containers": ["ends", "resets"],
        "logs": {"ends": {"lines": ["1", "2", "3"], "faults": {"end_after_lines": 2}},
                 "resets": {"lines": ["1", "2", "3"], "faults": {"reset_after_lines": 2}}}}]})");
    auto client = client_for(server);
    ASSERT_TRUE(client.ok()) << client.error().message;
    const Body ends = run_async(read_all(*client, "default", "web", live("ends")));
    EXPECT_EQ(ends.error, "");
    EXPECT_EQ(text_only(ends.bytes), "1\n2\n");

    const Body resets = run_async(read_all(*client, "default", "web", live("resets")));
    EXPECT_THAT(resets.error, HasSubstr("reading the body"));
    // The lines and the start of the chunk the reset cut short come first.
    EXPECT_EQ(text_only(resets.bytes), "1\n2\npartial-\n");
}

// The server falls silent after the first line, so a second next() waits. Racing it against a 200
// ms timer with || must end with the timer, index 1, and the operator then cancels the pending
// read. The trailing 2 runs the coroutine on two threads.
TEST(LogStream, WaitingReadCanBeCancelled) {
    FakeApiServer server(R"({"pods": [{"name": "web", "containers": ["app"],
        "logs": {"app": {"lines": ["hello"], "faults": {"stall_after_lines": 1}}}}]})");
    auto client = client_for(server);
    ASSERT_TRUE(client.ok()) << client.error().message;
    const std::string outcome = run_async(
        [&]() -> asio::awaitable<std::string> {
            auto stream = co_await client->stream_log("default", "web", live("app"));
            if (!stream) {
                co_return "error: " + stream.error().message;
            }
            auto first = co_await stream->next();
            if (!first || !*first) {
                co_return std::string("no first chunk");
            }
            // Created only after the first chunk, so the 200 ms cover just the stalled read.
            asio::steady_timer stop(co_await asio::this_coro::executor,
                                    std::chrono::milliseconds(200));
            using namespace asio::experimental::awaitable_operators;
            auto which =
                co_await (stream->next() || stop.async_wait(asio::as_tuple(asio::use_awaitable)));
            co_return which.index() == 1 ? std::string("stopped") : std::string("read returned");
        }(),
        2);
    EXPECT_EQ(outcome, "stopped");
}

} // namespace
} // namespace merovan::kube
