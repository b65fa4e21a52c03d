// Log streams against answers that gateways and networks give: error pages
// that are not a Status, containers that ended a moment ago, bodies without
// line feeds, and a line worker that has gone. Each keeps the tab working,
// stores every line once and does not hammer the cluster.

#include "kube_svc/lists/kube_client.h"
#include "kube_svc/stream/stream_task.h"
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
using ::testing::HasSubstr;

constexpr std::size_t MIB = std::size_t{1} << 20;

json::object log_path(const std::string& pod) {
    return json::object{{"path", "/api/v1/namespaces/default/pods/" + pod + "/log"}};
}

// An answer for a pod's log path, every time it is asked.
json::object page(const std::string& pod, int status, const std::string& type, std::string body) {
    auto o = log_path(pod);
    o["status"] = status;
    o["content_type"] = type;
    o["body"] = std::move(body);
    return o;
}

std::string scenario(json::array pods, json::array overrides = {}) {
    return json::serialize(
        json::object{{"pods", std::move(pods)}, {"overrides", std::move(overrides)}});
}

json::object pod_entry(const std::string& name, json::object logs = {}) {
    json::object p{{"name", name}, {"containers", json::array{"app"}}};
    if (!logs.empty()) {
        p["logs"] = json::object{{"app", std::move(logs)}};
    }
    return p;
}

using StreamFaultsTest = StreamFixture;

const std::string GATEWAY_PAGE = "<html>\n<head><title>503 Service Temporarily Unavailable</title>"
                                 "</head>\n<body><h1>503</h1></body>\n</html>\n";

TEST_F(StreamFaultsTest, ErrorPageThatIsNotAStatusEndsOnlyItsStreamAfterOneRequest) {
    // Gateways answer with their own pages, asked again every time; "live"
    // goes on with lines arriving after the pages.
    start(scenario(
        json::array{
            pod_entry("gw503"), pod_entry("gw429"), pod_entry("gw407"),
            pod_entry("live", json::object{{"lines", json::array{"before"}},
                                           {"live", json::object{{"lines", json::array{"after"}},
                                                                 {"interval_ms", 600}}},
                                           {"after", "hold"}})},
        json::array{page("gw503", 503, "text/html", GATEWAY_PAGE),
                    page("gw429", 429, "text/plain", "Too Many Requests\n"),
                    page("gw407", 407, "text/plain", "Proxy Authentication Required")}));
    open({pod("gw503", {"app"}), pod("gw429", {"app"}), pod("gw407", {"app"}),
          pod("live", {"app"})});

    ASSERT_TRUE(eventually([&] {
        return closings("gw503", "app") == 1 && closings("gw429", "app") == 1 &&
               closings("gw407", "app") == 1;
    }));
    ASSERT_TRUE(eventually([&] { return stored_data("live").size() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    EXPECT_EQ(log_requests("gw503").size(), 1u);
    EXPECT_EQ(log_requests("gw429").size(), 1u);
    EXPECT_EQ(log_requests("gw407").size(), 1u);
    // The page's lines once each, as lines without timestamp.
    EXPECT_THAT(stored_data("gw503"),
                ElementsAre("<html>",
                            "<head><title>503 Service Temporarily Unavailable</title></head>",
                            "<body><h1>503</h1></body>", "</html>"));
    EXPECT_THAT(stored_data("gw429"), ElementsAre("Too Many Requests"));
    EXPECT_TRUE(stored_data("gw407").empty()) << "no complete line";
    EXPECT_THAT(stored_data("live"), ElementsAre("before", "after"));
    EXPECT_EQ(log_requests("live").size(), 1u);
    EXPECT_EQ(capture_.count(Level::Error, "Log request for pod/container: gw503/app answered "
                                           "HTTP status 503; not reopened"),
              1u);
    EXPECT_EQ(capture_.count(Level::Error, "Log request for pod/container: gw429/app answered "
                                           "HTTP status 429; not reopened"),
              1u);
}

TEST_F(StreamFaultsTest, ContainerThatEndedAMomentAgoIsAskedTwice) {
    // Its last lines are a second old when its stream ends: the reopen (5 s
    // back) brings only repeats, and that ends the stream.
    start(scenario(json::array{json::object{
        {"name", "done"},
        {"containers", json::array{"app"}},
        {"containerStatuses",
         json::array{json::object{
             {"name", "app"},
             {"state", json::object{{"terminated", json::object{{"exitCode", 0}}}}}}}},
        {"logs", json::object{
                     {"app", json::object{
                                 {"lines",
                                  json::array{
                                      json::object{{"text", "one"}, {"ago", 3}},
                                      json::object{{"text", "two"}, {"ago", 2}},
                                      json::object{{"text", "three"}, {"ago", 1}},
                                  }},
                                 {"after", "close"}}}}}}}));
    open({pod("done", {"app"})});

    ASSERT_TRUE(eventually([&] { return closings("done", "app") == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto requests = log_requests("done");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].params[2].second, "5");
    ASSERT_TRUE(eventually([&] { return stored_count() == 3; }));
    EXPECT_THAT(stored_data("done"), ElementsAre("one", "two", "three"));
}

TEST_F(StreamFaultsTest, BodyOf40MiBWithoutLineFeedIsCutAndKept) {
    // "ends": 40 MiB of "x" and then one line feed; "open": 40 MiB and no
    // line feed at all. Each is asked once more after its body ended, and
    // then refused.
    const std::string refusal =
        R"({"kind":"Status","apiVersion":"v1","status":"Failure","code":404})";
    auto ends = page("ends", 200, "text/plain", "\n");
    ends["filler_bytes"] = 40 * MIB;
    ends["times"] = 1;
    auto open_body = page("open", 200, "text/plain", "");
    open_body["filler_bytes"] = 40 * MIB;
    open_body["times"] = 1;
    start(scenario(json::array{pod_entry("ends"), pod_entry("open")},
                   json::array{ends, open_body, page("ends", 404, "text/plain", refusal + "\n"),
                               page("open", 404, "text/plain", refusal + "\n")}));
    open({pod("ends", {"app"}), pod("open", {"app"})});

    ASSERT_TRUE(
        eventually([&] { return closings("ends", "app") == 2 && closings("open", "app") == 2; }));
    ASSERT_TRUE(eventually([&] { return stored_count() == 7; }));
    std::vector<std::size_t> ends_sizes;
    std::vector<std::size_t> open_sizes;
    for (const auto& s : stored()) {
        const std::size_t size = s.data == refusal ? 0 : s.data.size();
        (s.pod == "ends" ? ends_sizes : open_sizes).push_back(size);
        if (size > 0) {
            EXPECT_EQ(s.data.find_first_not_of('x'), std::string::npos);
        }
    }
    // Nothing of a body that ends with its line feed is dropped; the
    // unfinished rest of one that does not is, as for any unfinished line.
    EXPECT_THAT(ends_sizes, ElementsAre(16 * MIB, 16 * MIB, 8 * MIB, 0));
    EXPECT_THAT(open_sizes, ElementsAre(16 * MIB, 16 * MIB, 0));
}

TEST_F(StreamFaultsTest, LongLineRepeatedByAReopenIsStoredOnce) {
    // One timestamped line of 40 MiB, stamped a minute ahead of the server's
    // clock (as by a node whose clock runs ahead), so that every reopen (5 s
    // back) repeats it however long the first body takes. Its later pieces
    // carry no timestamp of their own; the reopen brings only repeats, and
    // that ends the stream.
    start(scenario(json::array{
        pod_entry("long", json::object{{"faults", json::object{{"long_line_bytes", 40 * MIB}}},
                                       {"interval_ms", -60000},
                                       {"after", "close"}})}));
    open({pod("long", {"app"})});

    ASSERT_TRUE(eventually([&] { return closings("long", "app") == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto requests = log_requests("long");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].params[2].second, "5");
    ASSERT_TRUE(eventually([&] { return stored_count() >= 3; }));
    std::vector<std::size_t> sizes;
    std::vector<bool> stamped;
    for (const auto& s : stored()) {
        sizes.push_back(s.data.size());
        stamped.push_back(s.has_timestamp);
        EXPECT_EQ(s.data.find_first_not_of('x'), std::string::npos);
    }
    // The first piece without its stamp and the space after it (31 bytes).
    EXPECT_THAT(sizes, ElementsAre(16 * MIB - 31, 16 * MIB, 8 * MIB + 31));
    EXPECT_THAT(stamped, ElementsAre(true, false, false));
}

TEST_F(StreamFaultsTest, EndlessHeadOrChunkSizeLineEndsOnlyThatStream) {
    // "head" answers with a header line that never ends, "chunk" with a first
    // chunk-size line that never ends. Each fails at the connection's 64 KiB
    // bound (the first as a failed request, the second as a read error of its
    // body) and is not asked again; "live" goes on.
    auto head = log_path("head");
    head["endless"] = "header";
    auto chunk = log_path("chunk");
    chunk["endless"] = "chunk_line";
    start(scenario(
        json::array{
            pod_entry("head"), pod_entry("chunk"),
            pod_entry("live", json::object{{"lines", json::array{"before"}},
                                           {"live", json::object{{"lines", json::array{"after"}},
                                                                 {"interval_ms", 600}}},
                                           {"after", "hold"}})},
        json::array{head, chunk}));
    open({pod("head", {"app"}), pod("chunk", {"app"}), pod("live", {"app"})});

    const std::string url = server_->url() + "/api/v1/namespaces/default/pods/";
    const std::string head_failure = "Failed to load stream GET " + url + "head/log" +
                                     "?container=app&follow=true&sinceSeconds=1800&timestamps=" +
                                     "true: reading the response: the response head is longer "
                                     "than 65536 bytes";
    const std::string chunk_failure = "Could not get log data: GET " + url + "chunk/log" +
                                      "?container=app&follow=true&sinceSeconds=1800&timestamps=" +
                                      "true: reading the body: a chunk-size line or the trailer "
                                      "is longer than 65536 bytes";
    ASSERT_TRUE(eventually([&] {
        return capture_.count(Level::Error, head_failure) == 1 &&
               capture_.count(Level::Error, chunk_failure) == 1 && closings("chunk", "app") == 1;
    })) << "head: "
        << capture_.count(Level::Error, head_failure)
        << ", chunk: " << capture_.count(Level::Error, chunk_failure);
    ASSERT_TRUE(eventually([&] { return stored_data("live").size() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    EXPECT_EQ(log_requests("head").size(), 1u);
    EXPECT_EQ(log_requests("chunk").size(), 1u);
    EXPECT_EQ(closings("head", "app"), 0u) << "a failed request opens no stream";
    EXPECT_TRUE(stored_data("head").empty());
    EXPECT_TRUE(stored_data("chunk").empty());
    EXPECT_THAT(stored_data("live"), ElementsAre("before", "after"));
}

TEST_F(StreamFaultsTest, StreamEndsOnceTheLineWorkerIsGone) {
    // A live container that keeps writing, read by a stream task whose work
    // queue has no receiver any more.
    start(scenario(json::array{pod_entry(
        "web", json::object{{"lines", json::array{"a", "b"}},
                            {"live", json::object{{"generate", json::object{{"count", 50}}},
                                                  {"interval_ms", 20}}},
                            {"after", "hold"}})}));
    auto built = svc_->spawn_async(get_kube_client("fake"));
    ASSERT_TRUE(eventually([&] { return built.ready(); }));
    const auto& client = *built.poll();
    ASSERT_TRUE(client.ok()) << client.error().message;
    auto [tx, rx] = async::make_bounded_queue<WorkerMsg>(WORK_QUEUE_CAPACITY);
    { const auto gone = std::move(rx); }
    auto [stop_tx, stop_rx] = async::make_watch(false);
    svc_->spawn(run_stream_task(StreamTask{"web", "app", kube::PodsApi{*client, "default"},
                                           std::move(stop_rx), std::make_shared<StoppedFlag>(),
                                           std::move(tx), 1800, false}));

    ASSERT_TRUE(eventually([&] { return closings("web", "app") == 1; }));
    ASSERT_TRUE(eventually([&] { return stop_tx.receiver_count() == 0; })) << "the task ended";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(log_requests("web").size(), 1u);
    EXPECT_EQ(capture_.count(Level::Error, "Could not send data: sending on a closed channel"), 1u);
}

} // namespace
} // namespace merovan::test
