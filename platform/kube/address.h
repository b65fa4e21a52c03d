#pragma once
// Server and proxy addresses, and which proxy a request to a server goes
// through: the cluster's proxy-url for every request, else the proxy variables
// of the environment with NO_PROXY as the Go clients read them.

#include "platform/base/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace merovan::kube {

// The API server's address: scheme, host, port and an optional path prefix
// (kept in front of every request path).
struct ServerAddress {
    std::string scheme;      // "https" or "http"
    std::string host;        // no brackets around IPv6 literals
    std::uint16_t port = 0;  // the scheme's default when the address gives none
    std::string path_prefix; // "" or "/prefix" without a trailing "/"
    bool host_is_ip = false;

    // host:port as the Host header and CONNECT want it (IPv6 in brackets).
    std::string authority() const;
    // scheme://authority + path prefix.
    std::string url() const;

    friend bool operator==(const ServerAddress&, const ServerAddress&) = default;
};

// Parses a kubeconfig "server". Without a scheme, https is assumed when
// `default_tls` is set, else http (as the official clients do).
Result<ServerAddress> parse_server_address(std::string_view server, bool default_tls);

// A proxy: "http", "https" or "socks5", with optional credentials.
struct ProxyAddress {
    std::string scheme;
    std::string host;
    std::uint16_t port = 0;
    std::string username;
    std::string password;
    bool host_is_ip = false;

    std::string authority() const;

    friend bool operator==(const ProxyAddress&, const ProxyAddress&) = default;
};

// Parses a proxy URL; a value without a scheme is taken as http://value.
Result<ProxyAddress> parse_proxy_url(std::string_view url);

// The proxy variables of the environment, read once.
struct ProxyEnvironment {
    std::string https_proxy; // HTTPS_PROXY, else https_proxy
    std::string http_proxy;  // HTTP_PROXY, else http_proxy
    std::string no_proxy;    // NO_PROXY, else no_proxy

    // The current process environment.
    static ProxyEnvironment from_process();
};

// Whether NO_PROXY (or loopback) exempts host:port from the environment's
// proxy: "*", host names and domain suffixes ("example.com" and
// ".example.com"), IPs and CIDRs, each with an optional port.
bool bypasses_proxy(std::string_view no_proxy, std::string_view host, std::uint16_t port);

// The proxy for requests to `server`: `cluster_proxy_url` when set (used for
// every request), else the environment's variable for the server's scheme
// unless NO_PROXY or loopback exempts the server. An unusable proxy URL is an
// error that names where it came from.
Result<std::optional<ProxyAddress>> select_proxy(const ServerAddress& server,
                                                 std::string_view cluster_proxy_url,
                                                 const ProxyEnvironment& env);

} // namespace merovan::kube
