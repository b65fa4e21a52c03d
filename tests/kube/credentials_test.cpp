// Token files and exec credential plugins: re-reading, caching, expiry, the
// retry after a 401, failures, and one plugin run for concurrent requests.

#include "platform/kube/credentials.h"
#include "platform/logging/log.h"
#include "tests/kube/kube_test_support.h"
#include "tests/kube/run_async.h"
#include "tests/support/fake_apiserver.h"

#include <boost/json.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

namespace merovan::kube {
namespace {

using test::client_for;
using test::FakeApiServer;
using test::KubeconfigOptions;
using test::run_all;
using test::run_async;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono;

// Reads the whole file into a string. A file that cannot be opened yields an empty string rather
// than an error, so runs() gives zero before the plugin has ever run.
std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A clock the test moves by hand.
struct ManualClock {
    // The time sits behind a shared pointer, so every Clock handed out by clock() sees later
    // advance() calls, even when it outlives the ManualClock that made it.
    std::shared_ptr<std::atomic<system_clock::time_point>> now =
        std::make_shared<std::atomic<system_clock::time_point>>(sys_days(year(2030) / 1 / 1));
    Clock clock() const {
        // Captures the shared pointer by value, so the returned Clock keeps the atomic time alive
        // for as long as the client holds that Clock.
        return [now = now] { return now->load(); };
    }
    // Moves the shared time forward by d. Any Clock made earlier returns the new time on its next
    // call.
    void advance(system_clock::duration d) const { now->store(now->load() + d); }
};

// Trace: the file is read at load. At 59 s the cached "first" is still served, and at 61 s the new
// contents are read. After the file is removed and two more minutes pass, the re-read fails, the
// last good token stays, an error is logged, and no log message holds the token's text.
TEST(TokenFile, RereadAfterAMinuteKeepingTheLastGoodToken) {
    TempDir dir;
    // The spaces and line feed around the token show that it is trimmed when read.
    const auto file = dir.write("token", " first \n");
    ManualClock clock;
    TokenFile token(file.string(), clock.clock());
    ASSERT_TRUE(token.load().ok());
    EXPECT_EQ(token.token(), "first");

    dir.write("token", "second");
    // 59 s and then 2 s more bracket the re-read: it comes between 59 and 61 seconds after the
    // load.
    clock.advance(seconds(59));
    EXPECT_EQ(token.token(), "first") << "read at most once a minute";
    clock.advance(seconds(2));
    EXPECT_EQ(token.token(), "second");

    std::filesystem::remove(file);
    // Capture starts only here, so the logged error can only come from the failed re-read.
    logging::LogCapture capture;
    clock.advance(minutes(2));
    EXPECT_EQ(token.token(), "second") << "a failed read keeps the last good token";
    EXPECT_TRUE(capture.has_prefix(logging::Level::Error, "unable to read token file"));
    for (const auto& record : capture.records()) {
        EXPECT_THAT(record.message, Not(HasSubstr("second")));
    }
}

// A file holding only whitespace counts as empty after trimming. A missing path gives a read
// error. In both cases load() itself fails instead of leaving an empty token.
TEST(TokenFile, EmptyOrMissingFileFailsTheFirstRead) {
    TempDir dir;
    TokenFile empty(dir.write("empty", " \n").string(), {});
    EXPECT_THAT(empty.load().error().message, HasSubstr("read empty token from file"));
    TokenFile missing((dir.path() / "missing").string(), {});
    EXPECT_THAT(missing.load().error().message, HasSubstr("unable to read token file"));
}

// A plugin that counts its runs in `runs`, records its arguments, its
// KUBERNETES_EXEC_INFO and $PLUGIN_VAR, and prints the token of the run
// (one line of `tokens` per run, the last one repeated).
class ExecPlugin {
public:
    // The script finds its folder from its own path, so the runs, seen.json and tokens files are
    // shared by every run of one plugin.
    ExecPlugin(const TempDir& dir, std::string tokens, std::string expiry = "", int exit = 0)
        : dir_(dir) {
        dir.write("tokens", tokens);
        // With a non-zero exit, the script appends to runs, sleeps half a second, writes to
        // standard error and exits before printing anything. Otherwise run n prints token n of the
        // whitespace-split list, or the last token once n passes the end: "stale exec-token" gives
        // "stale" and then "exec-token". The expiry field is added only when it is non-empty.
        path_ = dir.write("plugin.py",
                          R"(#!/usr/bin/env python3
import json, os, sys, time
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "runs"), "a") as f:
    f.write("run\n")
with open(os.path.join(here, "seen.json"), "w") as f:
    json.dump({"args": sys.argv[1:], "info": json.loads(os.environ["KUBERNETES_EXEC_INFO"]),
               "var": os.environ.get("PLUGIN_VAR", "")}, f)
runs = len(open(os.path.join(here, "runs")).read().splitlines())
tokens = open(os.path.join(here, "tokens")).read().split()
if )" + std::to_string(exit) + R"(:
    time.sleep(0.5)  # long enough for concurrent requests to wait for this run
    sys.stderr.write("boom: cannot log in\n")
    sys.exit()" + std::to_string(exit) +
                              R"()
status = {"token": tokens[min(runs, len(tokens)) - 1]}
if ")" + expiry + R"(":
    status["expirationTimestamp"] = ")" +
                              expiry + R"("
print(json.dumps({"apiVersion": "client.authentication.k8s.io/v1", "kind": "ExecCredential",
                  "status": status}))
)",
                          true);
    }

    // The user entry passes two arguments, one extra environment variable and provideClusterInfo,
    // which are exactly what seen() is later checked for.
    KubeconfigOptions options() const {
        KubeconfigOptions o;
        o.user_yaml =
            "exec:\n  apiVersion: client.authentication.k8s.io/v1\n  command: " + path_.string() +
            "\n  args: [get-token, --cluster=x]\n  env:\n  - {name: PLUGIN_VAR, value: "
            "from-config}\n  interactiveMode: Never\n  provideClusterInfo: true";
        return o;
    }
    // Each run appends its line before doing anything else, so failed runs are counted too.
    int runs() const {
        const std::string text = read_file(dir_.path() / "runs");
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
    // Reflects only the latest run, because each run overwrites seen.json.
    boost::json::object seen() const {
        return boost::json::parse(read_file(dir_.path() / "seen.json")).as_object();
    }
    const std::filesystem::path& path() const { return path_; }

private:
    // A reference, so an ExecPlugin must not outlive the TempDir it was made with. In the fixture
    // both last as long as the test.
    const TempDir& dir_;
    std::filesystem::path path_;
};

// The fake server maps each accepted token to a user name. Tokens the plugins print that are not
// listed here, such as "stale" or "wrong", are refused, and the 401 tests rely on that.
const char* SERVER_TOKENS = R"({"auth": {"tokens": {"exec-token": "exec-user",
                                                    "second": "second-user"}}})";

// A fake server that knows the tokens the plugins print, and a folder for the plugin.
class ExecPluginTest : public ::testing::Test {
protected:
    // A client whose user runs `plugin`.
    Client client_with(const ExecPlugin& plugin, Clock clock = {}) {
        // Throws instead of returning a Result so tests can hold a plain Client. The test
        // framework reports the exception as a failure of the test.
        auto client = client_for(server_, plugin.options(), {}, std::move(clock));
        if (!client) {
            throw std::runtime_error(client.error().message);
        }
        return std::move(client).value();
    }

    FakeApiServer server_{SERVER_TOKENS};
    TempDir dir_;
};

// A credential without expiry is reused, so two requests cost one run. The plugin's record also
// shows its arguments, the environment variable from the kubeconfig, and the server URL in
// KUBERNETES_EXEC_INFO, which is there because provideClusterInfo is set.
TEST_F(ExecPluginTest, SuppliesTheTokenAndIsCachedWithoutExpiry) {
    ExecPlugin plugin(dir_, "exec-token");
    Client client = client_with(plugin);
    ASSERT_TRUE(run_async(client.list_namespaces()).ok());
    ASSERT_TRUE(run_async(client.list_pods("default")).ok());
    EXPECT_EQ(plugin.runs(), 1);
    for (const auto& request : server_.journal()) {
        EXPECT_EQ(request.user, "exec-user");
    }
    const auto seen = plugin.seen();
    EXPECT_EQ(boost::json::serialize(seen.at("args")), R"(["get-token","--cluster=x"])");
    EXPECT_EQ(seen.at("var").as_string(), "from-config");
    const auto& info = seen.at("info").as_object();
    EXPECT_EQ(info.at("kind").as_string(), "ExecCredential");
    EXPECT_EQ(info.at("spec").at("cluster").at("server").as_string(), server_.url());
}

// Trace: the expiry is ten minutes after the clock's start. At +9 min the cached token still
// serves. At +11 min it has expired, so the plugin runs a second time and prints the second token,
// and the third request is made as the second user.
TEST_F(ExecPluginTest, RunsAgainWhenTheCredentialExpires) {
    ExecPlugin plugin(dir_, "exec-token second", "2030-01-01T00:10:00Z");
    ManualClock clock;
    Client client = client_with(plugin, clock.clock());
    ASSERT_TRUE(run_async(client.list_namespaces()).ok());
    clock.advance(minutes(9));
    ASSERT_TRUE(run_async(client.list_namespaces()).ok());
    EXPECT_EQ(plugin.runs(), 1);
    clock.advance(minutes(2));
    ASSERT_TRUE(run_async(client.list_namespaces()).ok());
    EXPECT_EQ(plugin.runs(), 2);
    const auto journal = server_.journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[2].user, "second-user");
}

// The first run prints a token the server refuses. The 401 triggers one more run and a resend with
// the new token, so a single list costs two runs and two requests, and the first request is
// journaled as rejected.
TEST_F(ExecPluginTest, RunsOnceMoreAfterA401) {
    ExecPlugin plugin(dir_, "stale exec-token");
    Client client = client_with(plugin);
    auto list = run_async(client.list_namespaces());
    ASSERT_TRUE(list.ok()) << list.error().message;
    EXPECT_EQ(plugin.runs(), 2);
    const auto journal = server_.journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].auth, "rejected");
    EXPECT_EQ(journal[1].user, "exec-user");
}

// The retry after a 401 happens only once. The second refusal is returned as the error, after two
// runs and two requests.
TEST_F(ExecPluginTest, AlwaysRefusedTokenIsRetriedOnlyOnce) {
    ExecPlugin plugin(dir_, "wrong");
    Client client = client_with(plugin);
    auto list = run_async(client.list_namespaces());
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error().message, "Unauthorized");
    EXPECT_EQ(plugin.runs(), 2);
    EXPECT_EQ(server_.journal().size(), 2u);
}

// With exit code 3, the error names the script's path and the code, its standard error reaches the
// log at error level, and nothing reaches the server. The second half uses a command that cannot
// be found, and the error carries the kubeconfig's installHint.
TEST_F(ExecPluginTest, FailuresNameTheExecutableAndLogItsStandardError) {
    ExecPlugin plugin(dir_, "exec-token", "", 3);
    // Capture has to begin before the request so the plugin's standard error is recorded.
    logging::LogCapture capture;
    Client client = client_with(plugin);
    auto list = run_async(client.list_namespaces());
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error().message,
              "exec: executable " + plugin.path().string() + " failed with exit code 3");
    bool logged = false;
    for (const auto& r : capture.records()) {
        logged |= r.level == logging::Level::Error &&
                  r.message.find("boom: cannot log in") != std::string::npos;
    }
    EXPECT_TRUE(logged) << "the plugin's standard error is logged";
    EXPECT_TRUE(server_.journal().empty()) << "no request without a credential";

    KubeconfigOptions missing;
    missing.user_yaml = "exec:\n  apiVersion: client.authentication.k8s.io/v1beta1\n"
                        "  command: merovan-no-such-plugin\n  installHint: install it";
    auto none = client_for(server_, missing);
    ASSERT_TRUE(none.ok()) << none.error().message;
    auto failed = run_async(none->list_namespaces());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message,
              "exec: executable merovan-no-such-plugin not found: install it");
}

// Six list requests run together through run_all. All of them succeed after one plugin run, so
// concurrent requests share a run rather than each starting one.
TEST_F(ExecPluginTest, ConcurrentRequestsShareOneRun) {
    ExecPlugin plugin(dir_, "exec-token");
    Client client = client_with(plugin);
    std::vector<boost::asio::awaitable<Result<std::vector<Namespace>>>> tasks;
    for (int i = 0; i < 6; ++i) {
        tasks.push_back(client.list_namespaces());
    }
    const auto results = run_all(std::move(tasks), 4);
    for (const auto& r : results) {
        EXPECT_TRUE(r.ok()) << r.error().message;
    }
    EXPECT_EQ(plugin.runs(), 1);
    EXPECT_EQ(server_.journal().size(), 6u);
}

// The failing script sleeps half a second first, so requests started together meet its run while
// it is still going. Each request gets the exit code 2 error, and the check allows up to two runs
// rather than exactly one.
TEST_F(ExecPluginTest, FailedRunIsSharedByTheRequestsThatWaitedForIt) {
    ExecPlugin plugin(dir_, "exec-token", "", 2);
    Client client = client_with(plugin);
    std::vector<boost::asio::awaitable<Result<std::vector<Namespace>>>> tasks;
    for (int i = 0; i < 4; ++i) {
        tasks.push_back(client.list_namespaces());
    }
    for (const auto& r : run_all(std::move(tasks), 4)) {
        ASSERT_FALSE(r.ok());
        EXPECT_THAT(r.error().message, HasSubstr("failed with exit code 2"));
    }
    EXPECT_LE(plugin.runs(), 2) << "waiters take the error of the run they waited for";
}

// This plugin returns the fake server's client certificate and key instead of a token. The single
// request is therefore authenticated by certificate, as the journal's auth and user fields show.
TEST_F(ExecPluginTest, ClientCertificateFromThePlugin) {
    const auto path = dir_.write("cert-plugin.py",
                                 R"(#!/usr/bin/env python3
import json
print(json.dumps({"apiVersion": "client.authentication.k8s.io/v1", "kind": "ExecCredential",
    "status": {"clientCertificateData": open(")" +
                                     server_.client_cert_file().string() + R"(").read(),
               "clientKeyData": open(")" +
                                     server_.client_key_file().string() + R"(").read()}}))
)",
                                 true);
    KubeconfigOptions options;
    options.user_yaml =
        "exec:\n  apiVersion: client.authentication.k8s.io/v1\n  command: " + path.string() +
        "\n  interactiveMode: IfAvailable";
    auto client = client_for(server_, options);
    ASSERT_TRUE(client.ok()) << client.error().message;
    auto list = run_async(client->list_namespaces());
    ASSERT_TRUE(list.ok()) << list.error().message;
    const auto journal = server_.journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].auth, "cert");
    EXPECT_EQ(journal[0].user, "cert-user");
}

} // namespace
} // namespace merovan::kube
