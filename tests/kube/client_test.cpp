// The client against the fake API server over real TLS: lists, credentials,
// certificate verification, proxies and error texts.

#include "platform/kube/base64.h"
#include "platform/kube/client.h"
#include "tests/kube/kube_test_support.h"
#include "tests/kube/run_async.h"
#include "tests/support/fake_apiserver.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"

#include <boost/asio/ip/tcp.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace merovan::kube {
namespace {

using test::client_for;
using test::FakeApiServer;
using test::FakeProxy;
using test::KubeconfigOptions;
using test::run_async;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::string> names(const std::vector<Namespace>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) {
        out.push_back(i.metadata.name.value_or("<none>"));
    }
    return out;
}

// The error of listing namespaces with the client `options` describe.
std::string list_error(const FakeApiServer& server, const KubeconfigOptions& options,
                       ProxyEnvironment env = {}) {
    auto client = client_for(server, options, std::move(env));
    if (!client) {
        return "client: " + client.error().message;
    }
    auto result = run_async(client->list_namespaces());
    return result ? std::string() : result.error().message;
}

TEST(ClientLists, NamespacesInServerOrderWithToken) {
    FakeApiServer server(R"({"namespaces": ["zeta", "alpha", {"generateName": "tmp-"}]})");
    auto client = client_for(server);
    ASSERT_TRUE(client.ok()) << client.error().message;
    auto list = run_async(client->list_namespaces());
    ASSERT_TRUE(list.ok()) << list.error().message;
    EXPECT_THAT(names(*list), ElementsAre("zeta", "alpha", "<none>"));
    EXPECT_EQ(list->at(2).metadata.generate_name, "tmp-");
    const auto requests = server.requests_to("/api/v1/namespaces");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "") << "no selector, limit or continuation";
    EXPECT_EQ(requests[0].auth, "bearer");
    EXPECT_EQ(requests[0].user, "token-user");
}

TEST(ClientLists, PodsOfOneNamespaceAndOfAllOverOneConnection) {
    FakeApiServer server(R"({
      "namespaces": ["default", "web"],
      "pods": [
        {"name": "a", "namespace": "default", "containers": ["app", "side"],
         "initContainers": ["init"],
         "containerStatuses": [{"name": "app", "state": {"running": {}}},
                               {"name": "side", "state": {"terminated": {"exitCode": 137}}}]},
        {"generateName": "b-", "namespace": "web", "no_spec": true, "status": null}
      ]})");
    auto client = client_for(server);
    ASSERT_TRUE(client.ok()) << client.error().message;
    // Both lists in one task, as the pod list task asks for several namespaces.
    auto [one, all] =
        run_async([&]() -> boost::asio::awaitable<
                            std::pair<Result<std::vector<Pod>>, Result<std::vector<Pod>>>> {
            auto first = co_await client->list_pods("default");
            auto second = co_await client->list_pods("");
            co_return std::pair{std::move(first), std::move(second)};
        }());
    ASSERT_TRUE(one.ok()) << one.error().message;
    ASSERT_EQ(one->size(), 1u);
    const Pod& a = one->at(0);
    EXPECT_EQ(a.metadata.name, "a");
    EXPECT_EQ(a.metadata.namespace_name, "default");
    ASSERT_TRUE(a.containers);
    EXPECT_THAT(*a.containers, ElementsAre("app", "side")) << "init containers are not listed";
    ASSERT_TRUE(a.status && a.status->container_statuses);
    const auto& statuses = *a.status->container_statuses;
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_TRUE(statuses[0].state->running);
    EXPECT_EQ(statuses[1].state->terminated_exit_code, 137);

    ASSERT_TRUE(all.ok()) << all.error().message;
    ASSERT_EQ(all->size(), 2u);
    EXPECT_FALSE(all->at(1).metadata.name);
    EXPECT_EQ(all->at(1).metadata.generate_name, "b-");
    EXPECT_FALSE(all->at(1).containers) << "no spec";
    EXPECT_FALSE(all->at(1).status);

    const auto journal = server.journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].path, "/api/v1/namespaces/default/pods");
    EXPECT_EQ(journal[1].path, "/api/v1/pods");
    EXPECT_EQ(journal[0].conn, journal[1].conn) << "the connection is kept alive and reused";
}

TEST(ClientLists, RefusalsAndBadBodiesAreErrorValues) {
    FakeApiServer server(R"({
      "forbidden_namespaces": ["secret"],
      "overrides": [{"path": "/api/v1/namespaces/broken/pods", "status": 500, "body": "oops",
                     "content_type": "text/plain"},
                    {"path": "/api/v1/namespaces/garbage/pods", "status": 200,
                     "body": "{\"items\": 5}"}]})");
    auto client = client_for(server);
    ASSERT_TRUE(client.ok()) << client.error().message;
    const std::pair<const char*, const char*> cases[] = {
        {"secret", "pods is forbidden: User \"token-user\" cannot list resource \"pods\" in API "
                   "group \"\" in the namespace \"secret\""},
        {"broken", "the server responded with HTTP status 500: oops"},
        {"garbage", "decoding the pod list: \"items\" is not a list"},
    };
    for (const auto& [ns, error] : cases) {
        auto pods = run_async(client->list_pods(ns));
        ASSERT_FALSE(pods.ok()) << ns;
        EXPECT_EQ(pods.error().message, error);
    }
}

TEST(ClientAuth, EachKindOfCredentialReachesTheServer) {
    FakeApiServer server(R"({"auth": {"basic": {"alice": "pw"}}})");
    struct Case {
        const char* name;
        std::string user_yaml;
        const char* auth;
        const char* identity;
    };
    const Case cases[] = {
        {"client certificate",
         "client-certificate: " + server.client_cert_file().string() +
             "\nclient-key: " + server.client_key_file().string(),
         "cert", "cert-user"},
        {"basic", "username: alice\npassword: pw", "basic", "alice"},
        {"oidc id-token", "auth-provider:\n  name: oidc\n  config: {id-token: test-token}",
         "bearer", "token-user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KubeconfigOptions options;
        options.user_yaml = c.user_yaml;
        EXPECT_EQ(list_error(server, options), "");
        const auto journal = server.journal();
        ASSERT_FALSE(journal.empty());
        EXPECT_EQ(journal.back().auth, c.auth);
        EXPECT_EQ(journal.back().user, c.identity);
    }
}

TEST(ClientAuth, ImpersonationHeaders) {
    FakeApiServer server;
    KubeconfigOptions options;
    options.user_yaml = "token: test-token\nas: admin\nas-groups: [ops, dev]";
    EXPECT_EQ(list_error(server, options), "");
    const auto journal = server.journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].impersonate_user, "admin");
    EXPECT_THAT(journal[0].impersonate_groups, ElementsAre("ops", "dev"));
}

TEST(ClientAuth, RefusedCredentialsNeverAppearInTheError) {
    FakeApiServer server;
    KubeconfigOptions options;
    options.user_yaml = "token: my-secret-token";
    const std::string error = list_error(server, options);
    EXPECT_EQ(error, "Unauthorized");
    EXPECT_THAT(error, Not(HasSubstr("my-secret-token")));
}

TEST(ClientAuth, TokenFileIsReadTrimmed) {
    FakeApiServer server;
    test::TempDir dir;
    KubeconfigOptions options;
    options.user_yaml = "tokenFile: " + dir.write("token", "\n  test-token  \n").string();
    EXPECT_EQ(list_error(server, options), "");
    EXPECT_EQ(server.journal().back().user, "token-user");
}

TEST(ClientAuth, PlainHttpServersNeverGetCredentials) {
    FakeApiServer anonymous(R"({"plain_http": true, "auth": {"anonymous": true}})");
    EXPECT_EQ(list_error(anonymous, {}), "");
    EXPECT_EQ(anonymous.journal().back().auth, "none") << "the token stayed at home";

    FakeApiServer closed(R"({"plain_http": true})");
    EXPECT_EQ(list_error(closed, {}),
              "Unauthorized (credentials are not sent to a plain http server)");
}

TEST(ClientTls, VerifiesTheServerCertificate) {
    FakeApiServer dns_only(R"({"tls": {"san_dns": ["localhost"], "san_ip": []}})");
    FakeApiServer both;
    struct Case {
        const char* name;
        const FakeApiServer* server;
        KubeconfigOptions options;
        const char* error; // "" for success
    };
    auto with = [](std::string server, std::string cluster_yaml = "", bool ca = true) {
        KubeconfigOptions o;
        o.server = std::move(server);
        o.cluster_yaml = std::move(cluster_yaml);
        o.with_ca = ca;
        return o;
    };
    const Case cases[] = {
        {"IP server, IP SAN", &both, with(both.url()), ""},
        {"IP server, only DNS SANs", &dns_only, with(dns_only.url()),
         "tls: failed to verify certificate for 127.0.0.1: IP address mismatch"},
        {"host name server", &dns_only, with(dns_only.url_for("localhost")), ""},
        {"tls-server-name names the certificate", &dns_only,
         with(dns_only.url(), "tls-server-name: localhost"), ""},
        {"tls-server-name that does not match", &both,
         with(both.url(), "tls-server-name: other.example"),
         "tls: failed to verify certificate for other.example: hostname mismatch"},
        {"unknown CA", &both, with(both.url(), "", false),
         "tls: failed to verify certificate for 127.0.0.1: self-signed certificate in "
         "certificate chain"},
        {"insecure-skip-tls-verify", &dns_only,
         with(dns_only.url(), "insecure-skip-tls-verify: true", false), ""},
        // OpenSSL does not take a name with a NUL to check: nothing would be.
        {"tls-server-name with a NUL", &both,
         with(both.url(), "tls-server-name: \"localhost\\0.other.example\""),
         "tls: cannot verify the certificate against the name \"localhost\\x00.other.example\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list_error(*c.server, c.options), c.error);
    }
}

TEST(ClientTls, NamedCaIsTheOnlyTrustAnchor) {
    // The server's certificate comes from another CA, which the system's
    // trust store holds here: taken without a CA of the kubeconfig, refused
    // before any request when the kubeconfig names its own.
    FakeApiServer server(R"({"tls": {"issuer": "other"}})");
    const test::ScopedEnv system_roots("SSL_CERT_FILE", server.other_ca_file().string());
    KubeconfigOptions named_ca; // certificate-authority: the server's ca.crt
    EXPECT_EQ(list_error(server, named_ca),
              "tls: failed to verify certificate for 127.0.0.1: unable to get local issuer "
              "certificate");
    EXPECT_TRUE(server.journal().empty()) << "the token went to the server";

    named_ca.with_ca = false;
    named_ca.cluster_yaml =
        "certificate-authority-data: " + base64_encode(test::read_file(server.ca_file()));
    EXPECT_THAT(list_error(server, named_ca), HasSubstr("unable to get local issuer certificate"));
    EXPECT_TRUE(server.journal().empty());

    KubeconfigOptions system_only;
    system_only.with_ca = false;
    EXPECT_EQ(list_error(server, system_only), "");
    EXPECT_EQ(server.journal().size(), 1u);
}

TEST(ClientTls, RefusedClientCertificateIsReported) {
    // Under TLS 1.3 the server's refusal arrives with the first read, under
    // TLS 1.2 in the handshake; either way the error tells what happened.
    for (const char* version : {"1.3", "1.2"}) {
        SCOPED_TRACE(version);
        FakeApiServer server(
            std::string(R"({"tls": {"require_client_cert": true, "max_version": ")") + version +
            "\"}}");
        KubeconfigOptions options;
        options.user_yaml = "client-certificate: " + server.untrusted_cert_file().string() +
                            "\nclient-key: " + server.untrusted_key_file().string();
        EXPECT_THAT(list_error(server, options), HasSubstr("alert unknown ca"));
    }
}

TEST(ClientTls, ServerThatRefusesTlsAndClosedPorts) {
    FakeApiServer refusing(R"({"tls": {"refuse": true}})");
    EXPECT_THAT(list_error(refusing, {}),
                HasSubstr("tls handshake with 127.0.0.1:" + std::to_string(refusing.port())));

    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const auto port = probe.local_endpoint().port();
    probe.close();
    FakeApiServer server;
    KubeconfigOptions options;
    options.server = "https://127.0.0.1:" + std::to_string(port);
    EXPECT_THAT(list_error(server, options),
                AllOf(HasSubstr("dial tcp 127.0.0.1:" + std::to_string(port)),
                      HasSubstr("onnection refused")));
}

TEST(ClientPaths, ServerPathPrefixIsKept) {
    FakeApiServer server(R"({"overrides": [{"path": "/k8s/clusters/c-1/api/v1/namespaces",
        "body": {"kind": "NamespaceList", "items": [{"metadata": {"name": "behind-proxy"}}]}}]})");
    KubeconfigOptions options;
    options.server = server.url() + "/k8s/clusters/c-1/";
    auto client = client_for(server, options);
    ASSERT_TRUE(client.ok()) << client.error().message;
    auto list = run_async(client->list_namespaces());
    ASSERT_TRUE(list.ok()) << list.error().message;
    EXPECT_THAT(names(*list), ElementsAre("behind-proxy"));
}

TEST(ClientProxy, ProxyUrlOfTheClusterIsUsed) {
    // The server is named by a host the client cannot resolve: only the proxy
    // (which takes ".test" names for 127.0.0.1) can reach it.
    FakeApiServer server(R"({"tls": {"san_dns": ["api.merovan.test", "localhost"]}})");
    const std::string server_url = server.url_for("api.merovan.test");
    const std::string target = "api.merovan.test:" + std::to_string(server.port());

    FakeProxy http({"http", "bob:pa:ss", nullptr});
    FakeProxy socks({"socks5", "sam:pw", nullptr});
    FakeProxy https({"http", "", &server});
    struct Case {
        const char* name;
        const FakeProxy* proxy;
        std::string proxy_url;
        const char* kind;
        const char* user;
    };
    const Case cases[] = {
        {"http CONNECT with credentials", &http,
         "http://bob:pa%3Ass@127.0.0.1:" + std::to_string(http.port()), "connect", "bob"},
        {"socks5 with the host name sent to the proxy", &socks,
         "socks5://sam:pw@127.0.0.1:" + std::to_string(socks.port()), "socks5", "sam"},
        {"https proxy", &https, https.url(), "connect", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KubeconfigOptions options;
        options.server = server_url;
        options.cluster_yaml = "proxy-url: " + c.proxy_url;
        EXPECT_EQ(list_error(server, options), "");
        const auto tunnels = c.proxy->journal();
        ASSERT_EQ(tunnels.size(), 1u);
        EXPECT_EQ(tunnels[0].kind, c.kind);
        EXPECT_EQ(tunnels[0].target, target);
        EXPECT_EQ(tunnels[0].user, c.user);
    }

    KubeconfigOptions no_credentials;
    no_credentials.server = server_url;
    no_credentials.cluster_yaml = "proxy-url: " + http.url();
    const std::string refused = list_error(server, no_credentials);
    EXPECT_THAT(refused, HasSubstr("proxy answered 407"));
}

TEST(ClientProxy, HostsThatAreNotDnsNamesOrIpsNeverLeaveTheClient) {
    // Decoded, these hosts would put a header line into the proxy's CONNECT
    // request, or (with a NUL) leave the certificate's name unchecked: the
    // server's certificate names only elsewhere.test.
    FakeApiServer server(R"({"tls": {"san_dns": ["elsewhere.test"], "san_ip": []}})");
    FakeProxy proxy;
    const std::string port = std::to_string(server.port());
    struct Case {
        std::string server;
        std::string proxy_url;
        std::string error;
    };
    const Case cases[] = {
        {"https://localhost%0D%0AX-Injected%3A%201:" + port, proxy.url(),
         "client: invalid server of cluster \"fake-cluster\": parse \"https://"
         "localhost%0D%0AX-Injected%3A%201:" +
             port +
             "\": host \"localhost%0D%0AX-Injected%3A%201\" is not a DNS name or an IP "
             "address"},
        {"https://localhost%00.elsewhere.test:" + port, "",
         "client: invalid server of cluster \"fake-cluster\": parse \"https://"
         "localhost%00.elsewhere.test:" +
             port + "\": host \"localhost%00.elsewhere.test\" is not a DNS name or an IP address"},
        {server.url_for("elsewhere.test"),
         "http://127.0.0.1%0D%0AX-Injected%3A%201:" + std::to_string(proxy.port()),
         "client: invalid configuration: invalid 'proxy-url' for cluster \"fake-cluster\": "
         "invalid proxy address: parse \"http://127.0.0.1%0D%0AX-Injected%3A%201:" +
             std::to_string(proxy.port()) +
             "\": host \"127.0.0.1%0D%0AX-Injected%3A%201\" is not a DNS name or an IP address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server + " " + c.proxy_url);
        KubeconfigOptions options;
        options.server = c.server;
        if (!c.proxy_url.empty()) {
            options.cluster_yaml = "proxy-url: " + c.proxy_url;
        }
        EXPECT_EQ(list_error(server, options), c.error);
    }
    EXPECT_TRUE(proxy.journal().empty()) << "a tunnel was asked for";
    EXPECT_TRUE(server.journal().empty()) << "a request reached the server";
}

TEST(ClientProxy, EnvironmentProxyAndNoProxy) {
    FakeApiServer server(R"({"tls": {"san_dns": ["api.merovan.test"]}})");
    FakeProxy proxy;
    KubeconfigOptions options;
    options.server = server.url_for("api.merovan.test");
    EXPECT_EQ(list_error(server, options, {proxy.url(), "", ""}), "");
    ASSERT_EQ(proxy.journal().size(), 1u);
    EXPECT_EQ(proxy.journal()[0].kind, "connect");

    // NO_PROXY exempts the server: the client would connect directly.
    auto direct = client_for(server, options, {proxy.url(), "", "other.org,.merovan.test"});
    ASSERT_TRUE(direct.ok()) << direct.error().message;
    EXPECT_FALSE(direct->proxy());
    // An http server takes HTTP_PROXY, not HTTPS_PROXY.
    FakeApiServer plain(R"({"plain_http": true, "auth": {"anonymous": true}})");
    KubeconfigOptions plain_options;
    plain_options.server = plain.url_for("plain.merovan.test");
    EXPECT_EQ(list_error(plain, plain_options, {"http://127.0.0.1:1", proxy.url(), ""}), "");
    ASSERT_EQ(proxy.journal().size(), 2u);
    EXPECT_EQ(proxy.journal()[1].kind, "forward");
}

TEST(ClientRequests, LogRequestTargetOrderAndEncoding) {
    LogOptions live;
    live.container = "app server";
    live.follow = true;
    live.since_seconds = 1800;
    live.timestamps = true;
    EXPECT_EQ(log_request_target("ns", "pod-1", live),
              "/api/v1/namespaces/ns/pods/pod-1/log?container=app%20server&follow=true&"
              "sinceSeconds=1800&timestamps=true");
    LogOptions previous;
    previous.container = "c";
    previous.follow = true;
    previous.previous = true;
    previous.tail_lines = 50000;
    previous.timestamps = true;
    EXPECT_EQ(log_request_target("a/b", "p", previous),
              "/api/v1/namespaces/a%2Fb/pods/p/log?container=c&follow=true&previous=true&"
              "tailLines=50000&timestamps=true");
}

} // namespace
} // namespace merovan::kube
