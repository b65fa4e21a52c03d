// Server and proxy addresses and the choice of proxy (proxy-url, the proxy
// variables and NO_PROXY as the Go clients read them).

#include "platform/kube/address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace merovan::kube {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(ServerAddress, ParsesTheFormsKubeconfigsUse) {
    struct Case {
        const char* server;
        bool default_tls;
        const char* url;
        const char* prefix;
        bool ip;
    };
    const Case cases[] = {
        {"https://1.2.3.4:6443", false, "https://1.2.3.4:6443", "", true},
        {"https://[::1]:6443/", false, "https://[::1]:6443", "", true},
        {"https://api.example.com", false, "https://api.example.com:443", "", false},
        {"api.example.com:6443", true, "https://api.example.com:6443", "", false},
        {"api.example.com", false, "http://api.example.com:80", "", false},
        {"https://rancher.example.com/k8s/clusters/c-1/", false,
         "https://rancher.example.com:443/k8s/clusters/c-1", "/k8s/clusters/c-1", false},
        {"  HTTPS://Host:1/  ", false, "https://Host:1", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        auto a = parse_server_address(c.server, c.default_tls);
        ASSERT_TRUE(a.ok()) << a.error().message;
        EXPECT_EQ(a->url(), c.url);
        EXPECT_EQ(a->path_prefix, c.prefix);
        EXPECT_EQ(a->host_is_ip, c.ip);
    }
}

TEST(ServerAddress, RejectsUnusableAddresses) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "host must be a URL or a host:port pair"},
        {"ftp://files:21", "unsupported scheme \"ftp\""},
        {"https://host:99999", "invalid port"},
        {"https://host:80x/api", "invalid port \"80x\""},
        {"https://[::1]x:80", "host \"[::1]x\" is not a DNS name or an IP address"},
        {"https://user:pw@host", "must not carry user information"},
    };
    for (const auto& [server, error] : cases) {
        auto a = parse_server_address(server, true);
        ASSERT_FALSE(a.ok()) << server;
        EXPECT_THAT(a.error().message, HasSubstr(error)) << server;
        EXPECT_THAT(a.error().message, Not(HasSubstr("pw@"))) << server;
    }
}

TEST(UrlHost, OnlyDnsNamesAndIpLiteralsAreTaken) {
    // The decoded host goes into the Host header, a proxy's CONNECT request
    // and the certificate's name check; the same rule holds for server and proxy.
    const std::string longest_label = std::string(63, 'x') + ".example";
    struct Case {
        std::string host;
        const char* decoded; // nullptr: refused
        bool ip = false;
    };
    const Case cases[] = {
        {"api.example.com", "api.example.com"},
        {"API.Example.COM.", "API.Example.COM."},
        {"my_cluster-1.internal", "my_cluster-1.internal"},
        {"%61pi.example.com", "api.example.com"},
        {"%31%32%37.0.0.1", "127.0.0.1", true},
        {"10.1.2.3", "10.1.2.3", true},
        {"[fd00::1]", "fd00::1", true},
        {"localhost%0D%0AX-Injected%3A%201", nullptr},
        {"localhost%0Aevil", nullptr},
        {"127.0.0.1%0D%0AX-Injected%3A%201", nullptr},
        {"127.0.0.1x", nullptr},
        {"10.0.0.%31p", nullptr},
        {"1.2.3.4.5", nullptr},
        {"localhost%00.evil.test", nullptr},
        {"local%20host", nullptr},
        {"h%C3%A9.example", nullptr},
        {"a..b", nullptr},
        {"-a.example", nullptr},
        {"a-.example", nullptr},
        {"a!b", nullptr},
        {"[v1.fe]", nullptr},
        {longest_label, longest_label.c_str()},
        {std::string(64, 'x') + ".example", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const auto server = parse_server_address("https://" + c.host + ":6443", true);
        const auto proxy = parse_proxy_url("http://user:hunter2@" + c.host + ":3128");
        if (c.decoded == nullptr) {
            ASSERT_FALSE(server.ok()) << server->host;
            ASSERT_FALSE(proxy.ok()) << proxy->host;
            const std::string why = "host \"" + c.host + "\" is not a DNS name or an IP address";
            EXPECT_EQ(server.error().message, "parse \"https://" + c.host + ":6443\": " + why);
            EXPECT_EQ(proxy.error().message,
                      "invalid proxy address: parse \"http://" + c.host + ":3128\": " + why);
            continue;
        }
        ASSERT_TRUE(server.ok()) << server.error().message;
        ASSERT_TRUE(proxy.ok()) << proxy.error().message;
        EXPECT_EQ(server->host, c.decoded);
        EXPECT_EQ(proxy->host, c.decoded);
        EXPECT_EQ(server->host_is_ip, c.ip);
        EXPECT_EQ(proxy->host_is_ip, c.ip);
    }
}

TEST(ProxyUrl, ParsesSchemesPortsAndCredentials) {
    auto p = parse_proxy_url("http://bob:pa%3Ass@proxy.local:3128");
    ASSERT_TRUE(p.ok()) << p.error().message;
    EXPECT_EQ(p->scheme, "http");
    EXPECT_EQ(p->authority(), "proxy.local:3128");
    EXPECT_EQ(p->username, "bob");
    EXPECT_EQ(p->password, "pa:ss");

    auto bare = parse_proxy_url("proxy.local:8080");
    ASSERT_TRUE(bare.ok()) << bare.error().message;
    EXPECT_EQ(bare->scheme, "http") << "a value without scheme is http";
    auto socks = parse_proxy_url("socks5h://10.0.0.1");
    ASSERT_TRUE(socks.ok()) << socks.error().message;
    EXPECT_EQ(socks->scheme, "socks5");
    EXPECT_EQ(socks->port, 1080);
    auto https = parse_proxy_url("https://proxy");
    ASSERT_TRUE(https.ok()) << https.error().message;
    EXPECT_EQ(https->port, 443);

    auto bad = parse_proxy_url("ftp://proxy");
    ASSERT_FALSE(bad.ok());
    EXPECT_THAT(bad.error().message, HasSubstr("must be http, https, or socks5"));

    // A proxy address that does not parse never shows its password.
    for (const char* broken : {"http://bob:hunter2@proxy:99999", "http://bob:hunter2@pro xy:1"}) {
        auto e = parse_proxy_url(broken);
        ASSERT_FALSE(e.ok()) << broken;
        EXPECT_THAT(e.error().message, Not(HasSubstr("hunter2"))) << e.error().message;
    }
}

TEST(NoProxy, MatchesAsTheGoClientsDo) {
    struct Case {
        const char* no_proxy;
        const char* host;
        std::uint16_t port;
        bool bypass;
    };
    const Case cases[] = {
        {"", "example.com", 443, false},
        {"*", "example.com", 443, true},
        {"example.com", "example.com", 443, true},
        {"example.com", "api.example.com", 443, true},
        {"example.com", "badexample.com", 443, false},
        {".example.com", "example.com", 443, false},
        {".example.com", "api.example.com", 443, true},
        {"*.example.com", "api.example.com", 443, true},
        {"example.com:6443", "example.com", 443, false},
        {"example.com:6443", "example.com", 6443, true},
        {"10.0.0.0/8", "10.1.2.3", 443, true},
        {"10.0.0.0/8", "11.1.2.3", 443, false},
        {"10.1.2.3", "10.1.2.3", 443, true},
        {"10.1.2.3:443", "10.1.2.3", 6443, false},
        {"[2001:db8::1]:443", "2001:db8::1", 443, true},
        {"2001:db8::/32", "2001:db8::5", 443, true},
        {"2001:db8::/32", "2001:db9::5", 443, false},
        {" other.org , EXAMPLE.com ", "Api.Example.COM", 443, true},
        {"example.com", "10.0.0.1", 443, false},
        {"10.0.0.0/33", "10.0.0.1", 443, false},
        // Loopback is never proxied, whatever NO_PROXY says.
        {"", "localhost", 443, true},
        {"", "127.0.0.5", 443, true},
        {"", "::1", 443, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bypasses_proxy(c.no_proxy, c.host, c.port), c.bypass)
            << "NO_PROXY=\"" << c.no_proxy << "\" host " << c.host << ":" << c.port;
    }
}

TEST(SelectProxy, ClusterProxyUrlThenTheVariableOfTheServersScheme) {
    auto https = *parse_server_address("https://api.example.com:6443", false);
    auto http = *parse_server_address("http://api.example.com:8080", false);
    auto loopback = *parse_server_address("https://127.0.0.1:6443", false);
    const ProxyEnvironment env{"http://secure-proxy:3128", "http://plain-proxy:3128",
                               "internal.example.org"};
    struct Case {
        const ServerAddress* server;
        const char* proxy_url;
        ProxyEnvironment env;
        const char* expected; // authority of the chosen proxy, "" for none
    };
    const Case cases[] = {
        {&https, "", env, "secure-proxy:3128"},
        {&http, "", env, "plain-proxy:3128"},
        {&https, "socks5://cluster-proxy:1080", env, "cluster-proxy:1080"},
        // The cluster's proxy is used for every request, loopback included.
        {&loopback, "http://cluster-proxy:8080", env, "cluster-proxy:8080"},
        {&loopback, "", env, ""},
        {&https, "", {"http://secure-proxy:3128", "", "example.com"}, ""},
        {&https, "", {"", "http://plain-proxy:3128", ""}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server->url() + " proxy-url=" + c.proxy_url);
        auto chosen = select_proxy(*c.server, c.proxy_url, c.env);
        ASSERT_TRUE(chosen.ok()) << chosen.error().message;
        EXPECT_EQ(*chosen ? (*chosen)->authority() : std::string(), c.expected);
    }
    auto bad = select_proxy(https, "", {"ftp://nope", "", ""});
    ASSERT_FALSE(bad.ok());
    EXPECT_THAT(bad.error().message, HasSubstr("HTTPS_PROXY"));
}

} // namespace
} // namespace merovan::kube
