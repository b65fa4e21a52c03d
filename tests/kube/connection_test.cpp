// How the client's connections behave beyond the kubeconfig: TCP keep-alive
// on every API connection, sockets closed on exec, a time limit for the response head of requests
// (none for bodies), and header values that would end a header early.

#include "platform/kube/client.h"
#include "platform/kube/transport.h"
#include "tests/kube/kube_test_support.h"
#include "tests/kube/run_async.h"
#include "tests/support/fake_apiserver.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

#include <fcntl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace merovan::kube {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::FakeApiServer;
using test::KubeconfigOptions;
using test::run_async;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A client for `server` with `settings` in place of the defaults.
Result<Client> client_with(const FakeApiServer& server, const ConnectionSettings& settings,
                           const KubeconfigOptions& options = {}) {
    auto kubeconfig = load_kubeconfig({server.write_kubeconfig(options)});
    if (!kubeconfig) {
        return kubeconfig.error();
    }
    auto config = make_client_config(*kubeconfig, options.context);
    if (!config) {
        return config.error();
    }
    config->connection = settings;
    return Client::create(std::move(config).value(), ProxyEnvironment{});
}

// The keep-alive settings read back from the socket of a connection to
// `server` made the way the client makes them; an error when it cannot connect.
Result<std::optional<KeepAlive>> keep_alive_of(const FakeApiServer& server,
                                               const KeepAlive& keep_alive) {
    auto address = parse_server_address(server.url(), true);
    if (!address) {
        return address.error();
    }
    TlsConfig tls;
    tls.ca_pem = test::read_file(server.ca_file());
    auto context = make_tls_context(tls, nullptr);
    if (!context) {
        return context.error();
    }
    Endpoint endpoint{*address, std::nullopt, *context, ""};
    endpoint.keep_alive = keep_alive;
    // The connection must go before its io_context does.
    auto check = [&]() -> boost::asio::awaitable<Result<std::optional<KeepAlive>>> {
        auto connection = co_await HttpConnection::connect(endpoint);
        if (!connection) {
            co_return connection.error();
        }
        co_return (*connection)->keep_alive();
    };
    return run_async(check());
}

TEST(ClientConnections, KeepAliveIsOnForEveryConnection) {
    FakeApiServer server;
    // The defaults: a peer that went away is seen within about a minute.
    const KeepAlive defaults;
    EXPECT_EQ(defaults.idle, 30s);
    EXPECT_LE(defaults.idle + defaults.interval * defaults.count, 60s);

    for (const KeepAlive& wanted : {defaults, KeepAlive{5s, 2s, 4}}) {
        const auto set = keep_alive_of(server, wanted);
        ASSERT_TRUE(set.ok()) << set.error().message;
        ASSERT_TRUE(set->has_value()) << "SO_KEEPALIVE is off";
        EXPECT_EQ(**set, wanted);
    }
}

// The sockets this process has open: their descriptors, and whether each
// is closed on exec.
struct OpenSocket {
    int fd;
    bool close_on_exec;
};
std::vector<OpenSocket> open_sockets() {
    std::vector<OpenSocket> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(entry.path(), ec);
        if (ec || !target.string().starts_with("socket:")) {
            continue;
        }
        const int fd = std::stoi(entry.path().filename().string());
        const int flags = ::fcntl(fd, F_GETFD);
        out.push_back({fd, flags >= 0 && (flags & FD_CLOEXEC) != 0});
    }
    return out;
}

TEST(ClientConnections, ApiSocketsAreClosedOnExec) {
    FakeApiServer server(R"({"namespaces": ["a"], "pods": [{"name": "web", "containers": ["app"],
        "logs": {"app": {"lines": ["one"], "after": "hold"}}}]})");
    auto client = client_with(server, ConnectionSettings{});
    ASSERT_TRUE(client.ok()) << client.error().message;

    // Read while a list's connection waits in the pool and a log stream is open.
    auto sockets_while_streaming =
        [&]() -> boost::asio::awaitable<Result<std::vector<OpenSocket>>> {
        auto namespaces = co_await client->list_namespaces();
        if (!namespaces) {
            co_return namespaces.error();
        }
        LogOptions options;
        options.container = "app";
        options.follow = true;
        auto stream = co_await client->stream_log("default", "web", options);
        if (!stream) {
            co_return stream.error();
        }
        co_return open_sockets();
    };
    const auto sockets = run_async(sockets_while_streaming());
    ASSERT_TRUE(sockets.ok()) << sockets.error().message;
    ASSERT_FALSE(sockets->empty()) << "no API connection open";
    for (const OpenSocket& s : *sockets) {
        EXPECT_TRUE(s.close_on_exec) << "socket " << s.fd << " stays open across exec";
    }
}

TEST(ClientConnections, ListWithoutAnAnswerTimesOut) {
    FakeApiServer server(R"({"overrides": [{"path": "/api/v1/namespaces", "hang": true},
                                           {"path": "/api/v1/namespaces/a/pods", "hang": true}]})");
    ConnectionSettings settings;
    settings.response_head_timeout = 700ms;
    auto client = client_with(server, settings);
    ASSERT_TRUE(client.ok()) << client.error().message;

    const auto started = std::chrono::steady_clock::now();
    const auto namespaces = run_async(client->list_namespaces());
    ASSERT_FALSE(namespaces.ok());
    EXPECT_THAT(namespaces.error().message, HasSubstr("/api/v1/namespaces: no response within "
                                                      "700 ms"));
    const auto pods = run_async(client->list_pods("a"));
    ASSERT_FALSE(pods.ok());
    EXPECT_THAT(pods.error().message, HasSubstr("no response within 700 ms"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    // Neither was asked twice (a reused connection that failed is retried
    // only when the server did not take the request).
    EXPECT_EQ(server.requests_to("/api/v1/namespaces").size(), 1u);
    EXPECT_EQ(server.requests_to("/api/v1/namespaces/a/pods").size(), 1u);

    EXPECT_EQ(ConnectionSettings{}.response_head_timeout, 30s);
}

TEST(ClientConnections, LogBodiesHaveNoTimeLimit) {
    // The body stalls after its first line for longer than the head's limit.
    FakeApiServer server(R"({"pods": [{"name": "web", "containers": ["app"],
        "logs": {"app": {"lines": ["one", "two"], "after": "close",
                         "faults": {"pause_after_lines": 1}}}}]})");
    ConnectionSettings settings;
    settings.response_head_timeout = 300ms;
    auto client = client_with(server, settings);
    ASSERT_TRUE(client.ok()) << client.error().message;

    std::atomic<bool> first_line{false};
    auto read_all = [&]() -> boost::asio::awaitable<Result<std::string>> {
        LogOptions options;
        options.container = "app";
        options.follow = true;
        auto stream = co_await client->stream_log("default", "web", options);
        if (!stream) {
            co_return stream.error();
        }
        std::string body;
        while (true) {
            auto chunk = co_await stream->next();
            if (!chunk) {
                co_return chunk.error();
            }
            if (!*chunk) {
                co_return body;
            }
            body += **chunk;
            if (body == "one\n") {
                first_line = true;
            }
        }
    };
    // Once the first line is in, the server goes on only after a second.
    const std::jthread releaser([&] {
        (void)eventually([&] { return first_line.load(); }, 60s);
        std::this_thread::sleep_for(1s);
        server.release();
    });
    const auto body = run_async(read_all());
    ASSERT_TRUE(body.ok()) << body.error().message;
    EXPECT_EQ(*body, "one\ntwo\n");
}

TEST(ClientConnections, EndlessHeadOrChunkSizeLineIsAnErrorNotEndlessMemory) {
    // Each answer grows without end: a header line, or the first chunk-size
    // line of a chunked body. The connection keeps at most 64 KiB that the
    // parser has not taken, so the request fails at that bound (not at the
    // 30 s limit for a head, and a body has none).
    FakeApiServer server(R"({"overrides": [
        {"path": "/api/v1/namespaces/head/pods", "endless": "header"},
        {"path": "/api/v1/namespaces/chunk/pods", "endless": "chunk_line"},
        {"path": "/api/v1/namespaces/default/pods/head/log", "endless": "header"},
        {"path": "/api/v1/namespaces/default/pods/chunk/log", "endless": "chunk_line"}]})");
    auto client = test::client_for(server);
    ASSERT_TRUE(client.ok()) << client.error().message;
    const std::string head_error = "reading the response: the response head is longer than "
                                   "65536 bytes";
    const std::string chunk_error = "reading the body: a chunk-size line or the trailer is "
                                    "longer than 65536 bytes";

    for (const auto& [ns, error] : {std::pair{"head", head_error}, {"chunk", chunk_error}}) {
        SCOPED_TRACE(ns);
        const auto pods = run_async(client->list_pods(ns));
        ASSERT_FALSE(pods.ok());
        EXPECT_THAT(pods.error().message, HasSubstr(std::string("/pods: ") + error));
    }

    // A log stream: the head's bound fails the request, the chunk line's the
    // read after a head that was fine.
    const auto log_outcome = [&](const char* pod) {
        return run_async([&]() -> boost::asio::awaitable<std::string> {
            LogOptions options;
            options.container = "app";
            options.follow = true;
            auto stream = co_await client->stream_log("default", pod, options);
            if (!stream) {
                co_return "request: " + stream.error().message;
            }
            const unsigned status = stream->status();
            while (true) {
                auto chunk = co_await stream->next();
                if (!chunk) {
                    co_return "status " + std::to_string(status) +
                        ", read: " + chunk.error().message;
                }
                if (!*chunk) {
                    co_return std::string("ended");
                }
            }
        }());
    };
    EXPECT_THAT(log_outcome("head"), AllOf(StartsWith("request: "), HasSubstr(head_error)));
    EXPECT_THAT(log_outcome("chunk"),
                AllOf(StartsWith("status 200, read: "), HasSubstr(chunk_error)));
}

struct HeaderCase {
    const char* name;
    std::string user_yaml;
    const char* field;
};

class HeaderValues : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderValues, ALineBreakInAValueIsRefusedBeforeAnythingIsSent) {
    FakeApiServer server(R"({"auth": {"tokens": {"test-token": "token-user",
                                                 "test-token\n": "token-user"}}})");
    test::TempDir dir;
    KubeconfigOptions options;
    options.user_yaml = GetParam().user_yaml;
    if (options.user_yaml.find("{PLUGIN}") != std::string::npos) {
        const auto plugin = dir.write(
            "plugin.sh",
            "#!/bin/sh\nprintf '%s\\n' '{\"apiVersion\": \"client.authentication.k8s.io/v1\", "
            "\"kind\": \"ExecCredential\", \"status\": {\"token\": \"secret\\nX-Evil: 1\"}}'\n",
            true);
        options.user_yaml.replace(options.user_yaml.find("{PLUGIN}"), 8, plugin.string());
    }
    auto client = test::client_for(server, options);
    ASSERT_TRUE(client.ok()) << client.error().message;
    const auto list = run_async(client->list_namespaces());
    ASSERT_FALSE(list.ok());
    const std::string& error = list.error().message;
    EXPECT_THAT(error, HasSubstr(std::string("invalid header field value for \"") +
                                 GetParam().field + "\""));
    EXPECT_THAT(error, Not(HasSubstr("test-token")));
    EXPECT_THAT(error, Not(HasSubstr("secret")));
    EXPECT_THAT(error, Not(HasSubstr("mallory")));
    EXPECT_TRUE(server.journal().empty()) << "a request was sent";
}

INSTANTIATE_TEST_SUITE_P(
    Credentials, HeaderValues,
    ::testing::Values(
        HeaderCase{"TokenEndingInALineFeed", "token: \"test-token\\n\"", "Authorization"},
        HeaderCase{"TokenWithACarriageReturn", "token: \"test-token\\r\"", "Authorization"},
        HeaderCase{"TokenWithANul", "token: \"test-token\\0x\"", "Authorization"},
        HeaderCase{"ImpersonatedUser", "token: test-token\nas: \"mallory\\nX-Evil: 1\"",
                   "Impersonate-User"},
        HeaderCase{"ImpersonatedGroup", "token: test-token\nas: admin\nas-groups: [\"ops\\n\"]",
                   "Impersonate-Group"},
        HeaderCase{"ExecPluginToken",
                   "exec:\n  apiVersion: client.authentication.k8s.io/v1\n  command: {PLUGIN}\n"
                   "  interactiveMode: Never",
                   "Authorization"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(HeaderValues, CheckNamesTheFieldOnly) {
    EXPECT_TRUE(check_header_value("Authorization", "Bearer abc-123._~+/=").ok());
    EXPECT_TRUE(check_header_value("Impersonate-User", "a b\tc").ok());
    for (const std::string_view bad :
         {std::string_view("Bearer x\n"), std::string_view("a\rb"), std::string_view("a\0b", 3)}) {
        const auto refused = check_header_value("Authorization", bad);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message,
                  "invalid header field value for \"Authorization\": it holds a carriage return, "
                  "line feed or NUL");
    }
}

} // namespace
} // namespace merovan::kube
