// The fake API server speaks the API as a real server does: kubectl, an
// independent client, lists namespaces and pods and reads logs from it.

#include "tests/support/fake_apiserver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <regex>
#include <string>
#include <sys/wait.h>

namespace merovan::test {
namespace {

using ::testing::HasSubstr;

// web-1 has logs only for app, and dns-1's only container is still waiting with ContainerCreating;
// the refusal test relies on both.
constexpr const char* SCENARIO = R"({
  "namespaces": ["default", "kube-system"],
  "pods": [
    {"name": "web-1", "namespace": "default", "containers": ["app", "sidecar"],
     "logs": {"app": {"lines": ["first line", "second line"]}}},
    {"name": "dns-1", "namespace": "kube-system", "containers": ["dns"],
     "containerStatuses": [{"name": "dns", "state": {"waiting": {"reason": "ContainerCreating"}}}]}
  ]
})";

// status stays -1 when popen fails or kubectl does not exit normally.
struct CommandResult {
    int status = -1;
    std::string output; // stdout and stderr
};

CommandResult kubectl(const FakeApiServer& server, const std::string& args,
                      const KubeconfigOptions& options = {}) {
    // Each call writes a kubeconfig for the given options and keeps kubectl's cache inside the
    // server's directory; 2>&1 folds error text into output.
    const std::string command = "kubectl --kubeconfig " +
                                server.write_kubeconfig(options).string() + " --cache-dir " +
                                (server.dir() / "kubectl-cache").string() + " " + args + " 2>&1";
    CommandResult run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buf{};
    // fread returns 0 at end of stream or on error, which ends the loop.
    while (const std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) {
        run.output.append(buf.data(), n);
    }
    const int status = pclose(pipe);
    // A kubectl killed by a signal gives -1, so it never passes as exit code 0.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// command -v exits with 0 only when kubectl is on the PATH.
bool have_kubectl() {
    return std::system("command -v kubectl > /dev/null 2>&1") == 0;
}

class KubectlAgainstFakeServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_kubectl()) {
            // Skipping in SetUp skips the test body as well.
            GTEST_SKIP() << "kubectl is not installed";
        }
    }
    // Each test gets its own server built from SCENARIO.
    FakeApiServer server{SCENARIO};
};

TEST_F(KubectlAgainstFakeServer, ListsNamespacesInServerOrder) {
    const CommandResult run = kubectl(server, "get ns -o name");
    ASSERT_EQ(run.status, 0) << run.output;
    // -o name prints one kind/name per line, and the order must match the scenario's namespace
    // order.
    EXPECT_EQ(run.output, "namespace/default\nnamespace/kube-system\n");
    const auto lists = server.requests_to("/api/v1/namespaces");
    ASSERT_FALSE(lists.empty());
    // The default kubeconfig's bearer token must be accepted and mapped to token-user.
    EXPECT_EQ(lists.back().auth, "bearer");
    EXPECT_EQ(lists.back().user, "token-user");
}

TEST_F(KubectlAgainstFakeServer, ListsPodsOfAllNamespaces) {
    const CommandResult run = kubectl(server, "get pods -A");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("web-1"));
    EXPECT_THAT(run.output, HasSubstr("dns-1"));
    // -A makes kubectl list through the cluster-wide pods path, not one path per namespace.
    EXPECT_FALSE(server.requests_to("/api/v1/pods").empty());
}

TEST_F(KubectlAgainstFakeServer, ReadsLogsWithNineDigitTimestamps) {
    const CommandResult run = kubectl(server, "logs --timestamps -n default web-1 -c app");
    ASSERT_EQ(run.status, 0) << run.output;
    // Each line must carry a timestamp with exactly nine fractional digits before its text.
    const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{9}Z (first|second) line)");
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits at each newline; text after the last newline is not collected.
    for (std::size_t end; (end = run.output.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(run.output.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 2u) << run.output;
    for (const auto& l : lines) {
        EXPECT_TRUE(std::regex_match(l, line)) << l;
    }
    const auto logs = server.requests_to("/api/v1/namespaces/default/pods/web-1/log");
    ASSERT_EQ(logs.size(), 1u);
    // kubectl must send exactly these query parameters, in this order, in a single request.
    EXPECT_EQ(logs[0].query, "container=app&timestamps=true");
}

// kubectl shows the message of the server's Status bodies as the real server's.
TEST_F(KubectlAgainstFakeServer, RefusalsCarryTheRealServersMessages) {
    struct Case {
        const char* args;
        const char* message;
    };
    // An unknown container, an unknown pod, and a container still waiting to start.
    const Case cases[] = {
        {"logs -n default web-1 -c nope", "container nope is not valid for pod web-1"},
        {"logs -n default missing -c app", "pods \"missing\" not found"},
        {"logs -n kube-system dns-1 -c dns",
         "container \"dns\" in pod \"dns-1\" is waiting to start: ContainerCreating"},
    };
    for (const auto& c : cases) {
        const CommandResult run = kubectl(server, c.args);
        EXPECT_NE(run.status, 0) << c.args;
        EXPECT_THAT(run.output, HasSubstr(c.message)) << c.args;
    }
}

TEST_F(KubectlAgainstFakeServer, RejectsAnUnknownToken) {
    KubeconfigOptions options;
    options.user_yaml = "token: wrong";
    options.file_name = "wrong-token";
    const CommandResult run = kubectl(server, "get ns", options);
    EXPECT_NE(run.status, 0);
    EXPECT_THAT(run.output, HasSubstr("You must be logged in to the server"));
    const auto journal = server.journal();
    ASSERT_FALSE(journal.empty());
    // The rejected request is still journaled, marked rejected rather than bearer.
    EXPECT_EQ(journal.back().auth, "rejected");
}

} // namespace
} // namespace merovan::test
