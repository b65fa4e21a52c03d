// Log streams against the fake API server over TLS, with a real KubeSvc, line
// worker and store.

#include "tests/kube_svc/stream/stream_fixture.h"

#include <boost/json.hpp>
#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

namespace merovan::test {
namespace {

namespace json = boost::json;
using logging::Level;
using ::testing::ElementsAre;
using ::testing::Pair;

using Params = std::vector<std::pair<std::string, std::string>>;

// A fixed answer for a pod's log path, given `times` times.
json::object log_override(const std::string& pod, std::string body, int status = 200) {
    return json::object{{"path", "/api/v1/namespaces/default/pods/" + pod + "/log"},
                        {"status", status},
                        {"content_type", "text/plain"},
                        {"body", std::move(body)},
                        {"times", 1}};
}

std::string status_line(int code, const std::string& status) {
    return R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":")" + status +
           R"(","message":"m","reason":"r","code":)" + std::to_string(code) + "}";
}

std::string scenario(json::array pods, json::array overrides = {}) {
    return json::serialize(
        json::object{{"pods", std::move(pods)}, {"overrides", std::move(overrides)}});
}

using LogStreamTest = StreamFixture;

TEST_F(LogStreamTest, ReopenAsksForFiveSecondsAndStoresNoLineTwice) {
    // The second opening repeats the last seconds of the first, plus a new
    // line at the last delivered timestamp and a newer one; then a refusal.
    start(
        scenario(json::array{json::object{{"name", "web"}, {"containers", json::array{"app"}}}},
                 json::array{log_override("web", stamped(1, "a") + "\n" + stamped(2, "b") + "\n" +
                                                     stamped(3, "c") + "\n"),
                             log_override("web", stamped(2, "b") + "\n" + stamped(3, "c") + "\n" +
                                                     stamped(3, "c2") + "\n" + stamped(4, "d") +
                                                     "\n" + status_line(404, "Failure") + "\n")}));
    open({pod("web", {"app"})}, 1800);

    ASSERT_TRUE(eventually([&] { return closings("web", "app") == 2; }));
    ASSERT_TRUE(eventually([&] { return stored_count() == 6; }));
    EXPECT_THAT(stored_data("web"),
                ElementsAre("a", "b", "c", "c2", "d", status_line(404, "Failure")));

    const auto requests = log_requests("web");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].params, (Params{{"container", "app"},
                                          {"follow", "true"},
                                          {"sinceSeconds", "1800"},
                                          {"timestamps", "true"}}));
    EXPECT_EQ(requests[1].params, (Params{{"container", "app"},
                                          {"follow", "true"},
                                          {"sinceSeconds", "5"},
                                          {"timestamps", "true"}}));
    EXPECT_EQ(capture_.count(Level::Info, "Starting stream for pod/container: web/app"), 2u);
    EXPECT_EQ(capture_.count(Level::Info, "Starting log stream"), 1u);
}

TEST_F(LogStreamTest, PreviousLogsAreReadOnce) {
    start(R"({"pods": [{"name": "web", "containers": ["app"],
                         "previous_logs": {"app": {"lines": ["old one", "old two"]}},
                         "logs": {"app": {"lines": ["current"]}}}]})");
    open({pod("web", {"app"})}, 1800, true);

    ASSERT_TRUE(eventually([&] { return closings("web", "app") == 1 && stored_count() == 2; }));
    EXPECT_THAT(stored_data("web"), ElementsAre("old one", "old two"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto requests = log_requests("web");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].params, (Params{{"container", "app"},
                                          {"follow", "true"},
                                          {"previous", "true"},
                                          {"tailLines", "50000"},
                                          {"timestamps", "true"}}));
}

TEST_F(LogStreamTest, BodiesAreSplitIntoLinesWhateverTheChunks) {
    // "split": every line in chunks of 7 bytes, so most end mid-line; "whole":
    // one body holding every line, ending with an empty line.
    start(scenario(
        json::array{
            json::object{
                {"name", "split"},
                {"containers", json::array{"app"}},
                {"logs",
                 json::object{
                     {"app",
                      json::object{
                          {"lines",
                           json::array{
                               json::object{{"text", "first line"}, {"ago", 30}},
                               json::object{{"text", "crlf\r"}, {"ago", 20}},
                               json::object{{"hex", "62616420fffe20627974657320c328"}, {"ago", 10}},
                           }},
                          {"after", "close"},
                          {"faults", json::object{{"chunk_bytes", 7}}}}}}}},
            json::object{{"name", "whole"}, {"containers", json::array{"app"}}}},
        json::array{
            log_override("whole", stamped(1, "one") + "\n" + stamped(2, "two") + "\n" + "\n")}));
    open({pod("split", {"app"}), pod("whole", {"app"})});

    ASSERT_TRUE(eventually([&] { return stored_count() == 6; }));
    ASSERT_TRUE(eventually([&] { return closings("split", "app") == 2; }));
    // Every line is older than 5 seconds: the reopen brings none and ends it.
    EXPECT_THAT(stored_data("split"),
                ElementsAre("first line", "crlf\r", "bad \uFFFD\uFFFD bytes \uFFFD("));
    // An empty last line ends that stream: no second request.
    EXPECT_THAT(stored_data("whole"), ElementsAre("one", "two", ""));
    EXPECT_EQ(closings("whole", "app"), 1u);
    EXPECT_EQ(log_requests("whole").size(), 1u);
}

TEST_F(LogStreamTest, OneStreamsStatusStopsOnlyThatStream) {
    // "gone" asks for a container the pod does not have (400); "web" pauses
    // after its first line until "gone" has ended, then ends normally and must
    // still be reopened; "ok" ends with a Status of code 200, which reopens.
    start(scenario(
        json::array{
            json::object{{"name", "gone"}, {"containers", json::array{"other"}}},
            json::object{
                {"name", "web"},
                {"containers", json::array{"app"}},
                {"logs",
                 json::object{
                     {"app",
                      json::object{
                          {"lines", json::array{json::object{{"text", "w1"}, {"ago", 60}},
                                                json::object{{"text", "w2"}, {"ago", 50}}}},
                          {"after", "close"},
                          {"faults", json::object{{"pause_after_lines", 1}}}}}}}},
            json::object{{"name", "ok"}, {"containers", json::array{"app"}}}},
        json::array{
            log_override("ok", stamped(1, "k1") + "\n" + status_line(200, "Success") + "\n"),
            log_override("ok", status_line(404, "Failure") + "\n")}));
    open({pod("gone", {"missing"}), pod("web", {"app"}), pod("ok", {"app"})});

    ASSERT_TRUE(eventually([&] { return closings("gone", "missing") == 1; }));
    server_->release();
    ASSERT_TRUE(eventually([&] { return closings("web", "app") == 2; }));
    ASSERT_TRUE(eventually([&] { return closings("ok", "app") == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    EXPECT_EQ(log_requests("gone").size(), 1u);
    const auto web = log_requests("web");
    ASSERT_EQ(web.size(), 2u);
    EXPECT_THAT(web[1].params[2], Pair("sinceSeconds", "5"));
    EXPECT_EQ(log_requests("ok").size(), 2u);
    // The refusal is stored as a line without timestamp.
    ASSERT_TRUE(eventually([&] { return stored_data("gone").size() == 1; }));
    EXPECT_THAT(stored_data("gone")[0], ::testing::HasSubstr("container missing is not valid"));
    ASSERT_TRUE(eventually([&] { return stored_data("web").size() == 2; }));
    EXPECT_THAT(stored_data("web"), ElementsAre("w1", "w2"));
}

TEST_F(LogStreamTest, PodWithoutContainersRunsOnlyTheWorker) {
    start(R"({"pods": [{"name": "empty", "containers": []}]})");
    auto& stream = open({pod("empty", {})});
    ASSERT_TRUE(eventually([&] { return stream.stop_tx.receiver_count() == 0; }));
    stream_.reset();

    EXPECT_TRUE(capture_.has_prefix(Level::Error, "Failed to stop log stream: "));
    EXPECT_FALSE(capture_.has_prefix(Level::Error, "Failed to stop search svc: "));
    EXPECT_TRUE(eventually([&] { return capture_.count(Level::Info, "Closing stream") == 1; }));
    EXPECT_TRUE(log_requests("empty").empty());
}

TEST_F(LogStreamTest, ClientThatCannotBeBuiltStartsNothing) {
    start("{}");
    auto& stream = open({pod("web", {"app"})}, 1800, false, "no-such-context");
    // Once the start task has given up, the queue has no receiver.
    ASSERT_TRUE(eventually(
        [&] { return !stream.search_svc->search(std::nullopt, "x", "x", std::nullopt).ok(); }));
    // ... and, once it has released everything, no receiver of the signal.
    ASSERT_TRUE(eventually([&] { return stream.stop_tx.receiver_count() == 0; }));
    const auto failed = stream.search_svc->search(std::nullopt, "x", "x", std::nullopt);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "sending on a closed channel");
    stream_.reset();

    EXPECT_EQ(capture_.count(Level::Error, "Failed to stop log stream: channel closed"), 1u);
    EXPECT_EQ(
        capture_.count(Level::Error, "Failed to stop search svc: sending on a closed channel"), 1u);
    EXPECT_TRUE(server_->journal().empty());
    EXPECT_EQ(capture_.count(Level::Info, "Closing stream"), 0u);
}

TEST_F(LogStreamTest, DestroyingTheHandleEndsRunningStreamsAndTheWorker) {
    start(R"({"pods": [{"name": "web", "containers": ["app", "sidecar"],
                         "logs": {"app": {"lines": ["a1"], "after": "hold"},
                                  "sidecar": {"lines": ["s1"], "after": "hold"}}}]})");
    open({pod("web", {"app", "sidecar"})});
    ASSERT_TRUE(eventually([&] { return stored_count() == 2; }));
    stream_.reset();

    EXPECT_TRUE(eventually([&] {
        return closings("web", "app") == 1 && closings("web", "sidecar") == 1 &&
               capture_.count(Level::Info, "Closing stream") == 1;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(log_requests("web").size(), 2u); // neither reopened
    EXPECT_FALSE(capture_.has_prefix(Level::Error, "Failed to stop"));
}

// A body of `n` stamped lines "line i".
std::string many_lines(int n) {
    std::string body;
    for (int i = 0; i < n; ++i) {
        body += stamped(i / 1000 % 3600, "line " + std::to_string(i)) + "\n";
    }
    return body;
}

constexpr int FLOOD = 30000;

// One body of FLOOD lines for pod "web", and a line worker held after its
// first batch, so the queue fills past 20000 whatever the machine's speed;
// returns once the stream task has paused.
void flood_held_worker(StreamFixture& t) {
    t.start(scenario(json::array{json::object{{"name", "web"}, {"containers", json::array{"app"}}}},
                     json::array{log_override("web", many_lines(FLOOD))}));
    t.hold_worker();
    t.open({StreamFixture::pod("web", {"app"})});
    ASSERT_TRUE(eventually(
        [&] { return t.capture_.count(Level::Trace, "Queue is running full, waiting..") >= 1; }));
}

TEST_F(LogStreamTest, FullQueuePausesTheStreamAndLosesNoLine) {
    ASSERT_NO_FATAL_FAILURE(flood_held_worker(*this));
    open_worker();

    ASSERT_TRUE(eventually([&] { return stored_count() == FLOOD; }));
    const auto lines = stored_data("web");
    EXPECT_EQ(lines.front(), "line 0");
    EXPECT_EQ(lines.back(), "line " + std::to_string(FLOOD - 1));
    EXPECT_FALSE(capture_.has_prefix(Level::Error, "Could not send data: "));
}

TEST_F(LogStreamTest, DestroyingTheHandleDuringAPauseEndsEverything) {
    ASSERT_NO_FATAL_FAILURE(flood_held_worker(*this));
    open_worker(); // else Stop would wait for room forever
    stream_.reset();

    EXPECT_TRUE(eventually([&] {
        return closings("web", "app") == 1 && capture_.count(Level::Info, "Closing stream") == 1;
    }));
    EXPECT_FALSE(capture_.has_prefix(Level::Error, "Failed to stop"));
}

} // namespace
} // namespace merovan::test
