// KubeSvc's namespace and pod lists against the fake API server over real
// TLS, and the conversion of API objects into list entries.

#include "kube_svc/lists/kube_svc.h"
#include "platform/logging/log.h"
#include "tests/support/fake_apiserver.h"
#include "tests/support/wait.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace merovan {
namespace {

using test::FakeApiServer;
using test::KubeconfigOptions;
using test::ScopedEnv;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Waits (generously: the machine is shared) until the promise is fulfilled
// and gives a copy of its value.
template <class T>
T wait(const async::Promise<T>& promise) {
    (void)test::eventually([&] { return promise.ready(); });
    // The result of `eventually` is ignored, so the check happens here: `poll` gives a pointer
    // only once the promise holds a value. A null pointer means the wait ran out, and the
    // exception fails the test instead of dereferencing null.
    const T* value = promise.poll();
    if (value == nullptr) {
        throw std::runtime_error("the promise was not fulfilled in time");
    }
    return *value;
}

// Keeps the list order, so `ElementsAre` checks both which entries appear and where, e.g. that
// "All" comes first.
std::vector<std::string> labels(const std::vector<NamespaceData>& list) {
    std::vector<std::string> out;
    for (const auto& n : list) {
        out.push_back(n.label);
    }
    return out;
}

// Pods are written as "namespace/name", so equal names in different namespaces stay apart and a
// pod listed twice shows up twice.
std::vector<std::string> pod_names(const std::vector<PodData>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) {
        out.push_back(p.namespace_ + "/" + p.name);
    }
    return out;
}

// Each test calls `start` once with a JSON scenario for the fake server. The members stay empty
// until then, so nothing runs before the scenario is known.
class KubeSvcLists : public ::testing::Test {
protected:
    // Starts the fake server, points KUBECONFIG at a kubeconfig for it (before
    // any runtime thread reads the environment) and builds the service.
    void start(const std::string& scenario, const KubeconfigOptions& options = {}) {
        // The server is created first because the kubeconfig written next must point at it.
        server_.emplace(scenario);
        // `ScopedEnv` holds KUBECONFIG for as long as the fixture keeps it.
        env_.emplace("KUBECONFIG", server_->write_kubeconfig(options).string());
        auto svc = KubeSvc::create(2);
        ASSERT_TRUE(svc.ok()) << svc.error().message;
        svc_ = std::move(svc).value();
    }

    // Matching on the "/pods" ending covers both the per-namespace path
    // "/api/v1/namespaces/x/pods" and the cluster-wide "/api/v1/pods". Matching entries keep their
    // journal order.
    std::vector<test::JournalEntry> pod_requests() const {
        std::vector<test::JournalEntry> out;
        for (auto& e : server_->journal()) {
            if (e.path.ends_with("/pods")) {
                out.push_back(std::move(e));
            }
        }
        return out;
    }

    // Declared in this order so the service stops before the variable goes
    // back and the server stops last.
    std::optional<FakeApiServer> server_;
    // Members are destroyed in reverse order: `svc_` first, then `env_`, then `server_`.
    std::optional<ScopedEnv> env_;
    std::unique_ptr<KubeSvc> svc_;
};

// The list keeps the server's order ("zeta" before "alpha"), not sorted, with the "All" entry in
// front. "All" has an empty name and its last flag set, while each real namespace repeats its name
// as its label.
TEST_F(KubeSvcLists, NamespacesStartWithAllThenServerOrder) {
    start(R"({"namespaces": ["zeta", "alpha", "kube-system"]})");
    logging::LogCapture capture;
    const auto list = wait(svc_->get_namespaces("fake"));
    ASSERT_TRUE(list.ok()) << list.error().message;
    EXPECT_THAT(labels(*list), ElementsAre("All", "zeta", "alpha", "kube-system"));
    EXPECT_EQ(list->at(0), (NamespaceData{"All", "", false, true}));
    EXPECT_EQ(list->at(1), (NamespaceData{"zeta", "zeta", false, false}));
    EXPECT_EQ(capture.count(logging::Level::Info, "Loading namespaces in context 'fake'"), 1u);
}

// With no namespaces on the server, the list still holds the "All" entry.
TEST_F(KubeSvcLists, ClusterWithoutNamespacesGivesOnlyAll) {
    start(R"({"namespaces": []})");
    const auto list = wait(svc_->get_namespaces("fake"));
    ASSERT_TRUE(list.ok()) << list.error().message;
    EXPECT_THAT(labels(*list), ElementsAre("All"));
}

// Results follow the order of the given entries, b then a. Within a namespace they follow the
// server's order. A pod with only `generateName` is listed under that prefix.
TEST_F(KubeSvcLists, PodsInTheGivenNamespaceOrderWithTheirPhases) {
    start(R"({"namespaces": ["a", "b"], "pods": [
      {"name": "a-run", "namespace": "a", "containers": ["app", "side"]},
      {"name": "b-done", "namespace": "b", "containers": ["job"],
       "containerStatuses": [{"name": "job", "state": {"terminated": {"exitCode": 0}}}]},
      {"name": "b-killed", "namespace": "b", "containers": ["job"],
       "containerStatuses": [{"name": "job", "state": {"terminated": {"exitCode": 137}}}]},
      {"generateName": "b-wait-", "namespace": "b", "containers": ["c1", "c2"],
       "containerStatuses": [{"name": "c1", "state": {"running": {}}},
                             {"name": "c2", "state": {"waiting": {}}}]}]})");
    logging::LogCapture capture;
    // Both entries are ticked, and the log line joins their names as "b, a".
    const std::vector<NamespaceData> ticked{{"b", "b", true, false}, {"a", "a", true, false}};
    const auto pods = wait(svc_->get_pods("fake", ticked));
    ASSERT_TRUE(pods.ok()) << pods.error().message;
    EXPECT_THAT(pod_names(*pods), ElementsAre("b/b-done", "b/b-killed", "b/b-wait-", "a/a-run"));
    EXPECT_EQ(pods->at(0).phase, PodPhase::Succeeded);
    EXPECT_EQ(pods->at(1).phase, PodPhase::Terminating);
    // b-wait-'s statuses are running then waiting, and the later status decides the phase.
    EXPECT_EQ(pods->at(2).phase, PodPhase::Pending) << "the last status decides";
    EXPECT_EQ(pods->at(3).phase, PodPhase::Running);
    EXPECT_THAT(pods->at(3).containers, ElementsAre("app", "side"));
    EXPECT_FALSE(pods->at(3).selected);
    EXPECT_EQ(
        capture.count(logging::Level::Info, "Loading pods for namespaces 'b, a' in context 'fake'"),
        1u);
    const auto requests = pod_requests();
    // One request per ticked namespace.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].conn, requests[1].conn) << "one client, one kept-alive connection";
}

// The "All" entry turns into one cluster-wide request. Because its name is empty, the log shows
// the namespace list as ''.
TEST_F(KubeSvcLists, AllEntryListsThePodsOfEveryNamespace) {
    start(R"({"namespaces": ["a", "b"], "pods": [
      {"name": "p1", "namespace": "a", "containers": ["c"]},
      {"name": "p2", "namespace": "b", "containers": ["c"]}]})");
    logging::LogCapture capture;
    const auto pods = wait(svc_->get_pods("fake", {all_namespaces_entry()}));
    ASSERT_TRUE(pods.ok()) << pods.error().message;
    EXPECT_THAT(pod_names(*pods), ElementsAre("a/p1", "b/p2"));
    EXPECT_EQ(
        capture.count(logging::Level::Info, "Loading pods for namespaces '' in context 'fake'"),
        1u);
    const auto requests = pod_requests();
    ASSERT_EQ(requests.size(), 1u);
    // The form the official clients use: proxies may fold "//" of the empty
    // namespace segment.
    EXPECT_EQ(requests[0].path, "/api/v1/pods");

    // A pod that two entries cover is listed twice.
    const auto twice = wait(
        svc_->get_pods("fake", {all_namespaces_entry(), NamespaceData{"a", "a", true, false}}));
    ASSERT_TRUE(twice.ok()) << twice.error().message;
    // Results are joined per entry with no duplicate removal: "All" yields a/p1 and b/p2, then the
    // "a" entry yields a/p1 again.
    EXPECT_THAT(pod_names(*twice), ElementsAre("a/p1", "b/p2", "a/p1"));
}

// Namespaces are asked one at a time in order. The forbidden "secret" ends the call with the
// server's own message passed through unchanged, and "later" is never requested.
TEST_F(KubeSvcLists, FirstFailingNamespaceFailsTheWholeList) {
    start(R"({"namespaces": ["ok", "secret", "later"], "forbidden_namespaces": ["secret"],
              "pods": [{"name": "p", "namespace": "ok", "containers": ["c"]}]})");
    const std::vector<NamespaceData> ticked{{"ok", "ok", true, false},
                                            {"secret", "secret", true, false},
                                            {"later", "later", true, false}};
    const auto pods = wait(svc_->get_pods("fake", ticked));
    ASSERT_FALSE(pods.ok());
    EXPECT_EQ(pods.error().message,
              "pods is forbidden: User \"token-user\" cannot list resource \"pods\" in API group "
              "\"\" in the namespace \"secret\"");
    const auto requests = pod_requests();
    ASSERT_EQ(requests.size(), 2u) << "the namespaces after the failure are not asked";
    EXPECT_EQ(requests[1].path, "/api/v1/namespaces/secret/pods");
}

// An unknown context fails with the kubeconfig lookup error for both kinds of list. An empty
// namespace list on a valid context yields an empty result, and the empty journal shows that none
// of the three calls reached the server.
TEST_F(KubeSvcLists, ContextThatIsNotInTheKubeconfigFails) {
    start("{}");
    const std::string missing = "context was not found for specified context: nope";
    const auto namespaces = wait(svc_->get_namespaces("nope"));
    ASSERT_FALSE(namespaces.ok());
    EXPECT_EQ(namespaces.error().message, missing);
    // An empty namespace list still builds a client, and fails the same way.
    const auto pods = wait(svc_->get_pods("nope", {}));
    ASSERT_FALSE(pods.ok());
    EXPECT_EQ(pods.error().message, missing);
    const auto none = wait(svc_->get_pods("fake", {}));
    ASSERT_TRUE(none.ok()) << none.error().message;
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(server_->journal().empty());
}

// The user entry runs an exec credential plugin with the argument "exec-token". The scenario maps
// that token to "exec-user", so that user in the journal shows the token came from the plugin.
TEST_F(KubeSvcLists, ExecPluginSuppliesTheToken) {
    KubeconfigOptions options;
    options.user_yaml = "exec:\n  apiVersion: client.authentication.k8s.io/v1\n  command: " +
                        std::string(MEROVAN_SOURCE_DIR) +
                        "/tests/kube_svc/lists/fixtures/exec-plugin.sh\n  args: [exec-token]\n"
                        "  interactiveMode: Never";
    start(R"({"auth": {"tokens": {"exec-token": "exec-user"}}})", options);
    const auto list = wait(svc_->get_namespaces("fake"));
    ASSERT_TRUE(list.ok()) << list.error().message;
    const auto journal = server_->journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].user, "exec-user");
}

// The certificate names only "localhost" and no IP, while the error shows the client reaching
// 127.0.0.1. Host verification therefore fails, and the TLS error message is passed through as the
// result.
TEST_F(KubeSvcLists, IpServerWhoseCertificateHasOnlyDnsNamesIsRefused) {
    start(R"({"tls": {"san_dns": ["localhost"], "san_ip": []}})");
    const auto list = wait(svc_->get_namespaces("fake"));
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error().message,
              "tls: failed to verify certificate for 127.0.0.1: IP address mismatch");
}

// Dropping the returned promise does not cancel the work: the request still reaches the server
// exactly once. `spawn_async` then still runs a coroutine to completion.
TEST_F(KubeSvcLists, DroppedPromiseLeavesTheTaskRunning) {
    start("{}");
    svc_->get_namespaces("fake"); // dropped at once
    (void)test::eventually([&] { return !server_->journal().empty(); });
    EXPECT_EQ(server_->requests_to("/api/v1/namespaces").size(), 1u);
    const auto& spawned =
        wait(svc_->spawn_async([]() -> boost::asio::awaitable<int> { co_return 42; }()));
    EXPECT_EQ(spawned, 42);
}

// Builds a pod with one status per given state, in order, all named "c". An empty vector gives a
// status list that is present but empty, which differs from the pod having no status at all.
kube::Pod pod_with_states(std::vector<std::optional<kube::ContainerState>> states) {
    kube::Pod pod;
    std::vector<kube::ContainerStatus> statuses;
    for (auto& s : states) {
        statuses.push_back({"c", s});
    }
    pod.status = kube::PodStatus{std::move(statuses)};
    return pod;
}

// Only the last container status's state counts. No status, no list, an empty list, no state or a
// state with no parts all give Undefined. Exit code 0 gives Succeeded and 137 gives Terminating. A
// state that is both waiting and running gives Pending.
TEST(PodPhase, FromTheStateOfTheLastContainerStatus) {
    using S = kube::ContainerState;
    struct Case {
        const char* name;
        kube::Pod pod;
        PodPhase phase;
    };
    kube::Pod no_status;
    kube::Pod no_list;
    no_list.status = kube::PodStatus{};
    const Case cases[] = {
        {"no status", no_status, PodPhase::Undefined},
        {"no container statuses", no_list, PodPhase::Undefined},
        {"empty container statuses", pod_with_states({}), PodPhase::Undefined},
        {"no state", pod_with_states({std::nullopt}), PodPhase::Undefined},
        {"state without parts", pod_with_states({S{}}), PodPhase::Undefined},
        {"exit 0", pod_with_states({S{false, false, 0}}), PodPhase::Succeeded},
        {"exit 137", pod_with_states({S{false, false, 137}}), PodPhase::Terminating},
        {"waiting and running", pod_with_states({S{true, true, std::nullopt}}), PodPhase::Pending},
        {"running, then waiting", pod_with_states({S{false, true, {}}, S{true, false, {}}}),
         PodPhase::Pending},
        {"waiting, then running", pod_with_states({S{true, false, {}}, S{false, true, {}}}),
         PodPhase::Running},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pod_phase(c.pod), c.phase) << c.name;
    }
}

// The name falls back to `generateName` when the name is empty, and the containers come from the
// spec. Without a status the phase is Undefined, and a new entry is never selected.
TEST(PodData, NameFallsBackToGenerateNameAndSpecGivesTheContainers) {
    kube::Pod named;
    named.metadata = {"web-1", "web-", "prod"};
    named.containers = std::vector<std::string>{"app", "proxy"};
    EXPECT_EQ(pod_data(named),
              (PodData{"web-1", "prod", {"app", "proxy"}, PodPhase::Undefined, false}));
    kube::Pod generated;
    generated.metadata.generate_name = "job-";
    EXPECT_EQ(pod_data(generated), (PodData{"job-", "", {}, PodPhase::Undefined, false}));
    EXPECT_EQ(pod_data(kube::Pod{}).name, "") << "neither name nor generateName";
}

// `namespace_list` puts "All" in front, then labels each namespace by its name, or by its
// `generateName` when it has none.
TEST(NamespaceList, AllFirstAndGenerateNameForUnnamedNamespaces) {
    std::vector<kube::Namespace> listed(2);
    listed[0].metadata.name = "default";
    listed[1].metadata.generate_name = "tmp-";
    EXPECT_THAT(namespace_list(listed),
                ElementsAre(NamespaceData{"All", "", false, true},
                            NamespaceData{"default", "default", false, false},
                            NamespaceData{"tmp-", "tmp-", false, false}));
}

} // namespace
} // namespace merovan
