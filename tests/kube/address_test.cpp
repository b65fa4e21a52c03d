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
        {"https://user:pw@host", "must not carry user information"},
    };
    for (const auto& [server, error] : cases) {
        auto a = parse_server_address(server, true);
        ASSERT_FALSE(a.ok()) << server;
        EXPECT_THAT(a.error().message, HasSubstr(error)) << server;
        EXPECT_THAT(a.error().message, Not(HasSubstr("pw@"))) << server;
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
