#pragma once
// HTTP/1.1 connections to an API server over TCP, TLS and proxies (HTTP and
// HTTPS proxies with CONNECT, SOCKS5 with the host name sent to the proxy).
// Beast and the TLS stream types stay inside the .cpp files.
//
// Time-outs of our own: 30 s to resolve and connect (including the proxy's
// handshake), 10 s for each TLS handshake, and the request's own limit for
// the response head when it sets one. Nothing limits how long a body takes;
// TCP keep-alive (Endpoint::keep_alive) finds a peer that went away.
//
// Sizes: a response head, a chunk-size line (with its extensions) and the
// trailer may each take at most 64 KiB, else the read fails; a body has no
// limit (read_some() hands it on piece by piece).

#include "platform/base/result.h"
#include "platform/kube/address.h"
#include "platform/kube/client_config.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace merovan::kube {

// Trust anchors (the kubeconfig's CA, else the system roots), the
// verification mode and the client certificate of TLS connections. Shared by
// connections, also by the TLS to an HTTPS proxy.
class TlsContext;

// Builds a TLS 1.2+ client context. With `insecure` no certificate is
// verified; with a CA in `config` only that CA is trusted.
Result<std::shared_ptr<const TlsContext>> make_tls_context(const TlsConfig& config,
                                                           const ClientCertificate* client);

// Where and how to connect.
struct Endpoint {
    ServerAddress server;
    std::optional<ProxyAddress> proxy;
    std::shared_ptr<const TlsContext> tls; // required for https servers and https proxies
    std::string server_name;               // tls-server-name: SNI and verified name
    KeepAlive keep_alive{};                // set on the TCP socket of every connection
    // The addresses (numeric IPs) of the host that is dialled, the proxy's
    // when there is one, else the server's, when the caller looked it up
    // itself; connect() then dials them without a lookup of its own.
    std::vector<std::string> dial_addresses{};
};

struct HttpHeader {
    std::string name;
    std::string value;
};

// A GET request: the target is the path and query (the server's path prefix
// is added by the connection).
struct HttpRequest {
    std::string target;
    std::vector<HttpHeader> headers;
    // The longest wait for the response's status line and headers; none when unset.
    std::optional<std::chrono::milliseconds> response_timeout{};
};

// Refuses a header value that holds a carriage return, a line feed or a NUL
// (it would end the header inside the request). The error names the field,
// never the value (which may be a credential).
Result<void> check_header_value(std::string_view name, std::string_view value);

// Status line and the headers that matter of a response.
struct ResponseHead {
    unsigned status = 0;
    std::string content_type;
};

// One connection. Requests are sent one at a time; a response's body must be
// read to its end before the connection can carry the next request.
class HttpConnection {
public:
    // Resolves, connects (through the proxy) and completes the TLS handshake.
    static boost::asio::awaitable<Result<std::unique_ptr<HttpConnection>>>
    connect(const Endpoint& endpoint);

    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Sends a GET and reads the response's status and headers. A header value
    // that check_header_value() refuses fails the call before anything is sent.
    boost::asio::awaitable<Result<ResponseHead>> send(const HttpRequest& request);
    // Whether the last send() failed because its response head did not come in time.
    bool timed_out() const;
    // Reads the next piece of the body into `into` as soon as some has
    // arrived; 0 at the end of the body. Cancellable (for example by `||`).
    boost::asio::awaitable<Result<std::size_t>> read_some(std::span<char> into);
    // Reads the rest of the body.
    boost::asio::awaitable<Result<std::string>> read_body();

    // Whether the previous response was read completely and allows another request.
    bool reusable() const;
    // The keep-alive settings of the connection's TCP socket, read back from
    // the socket; nothing when keep-alive is off.
    std::optional<KeepAlive> keep_alive() const;

    struct Impl;
    explicit HttpConnection(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace merovan::kube
