#pragma once
// HTTP/1.1 connections to an API server over TCP, TLS and proxies (HTTP and
// HTTPS proxies with CONNECT, SOCKS5 with the host name sent to the proxy).
// Beast and the TLS stream types stay inside the .cpp files.
//
// Time-outs of our own: 30 s to resolve and connect (including the proxy's
// handshake) and 10 s for each TLS handshake. Nothing limits how long a
// response or a body takes.

#include "platform/base/result.h"
#include "platform/kube/address.h"
#include "platform/kube/client_config.h"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace merovan::kube {

// Trust anchors (system roots plus the kubeconfig's CA), the verification mode
// and the client certificate of TLS connections. Shared by connections.
class TlsContext;

// Builds a TLS 1.2+ client context. With `insecure` no certificate is verified.
Result<std::shared_ptr<const TlsContext>> make_tls_context(const TlsConfig& config,
                                                           const ClientCertificate* client);

// Where and how to connect.
struct Endpoint {
    ServerAddress server;
    std::optional<ProxyAddress> proxy;
    std::shared_ptr<const TlsContext> tls; // required for https servers and https proxies
    std::string server_name;               // tls-server-name: SNI and verified name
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
};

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

    // Sends a GET and reads the response's status and headers.
    boost::asio::awaitable<Result<ResponseHead>> send(const HttpRequest& request);
    // Reads the next piece of the body into `into` as soon as some has
    // arrived; 0 at the end of the body. Cancellable (for example by `||`).
    boost::asio::awaitable<Result<std::size_t>> read_some(std::span<char> into);
    // Reads the rest of the body.
    boost::asio::awaitable<Result<std::string>> read_body();

    // Whether the previous response was read completely and allows another request.
    bool reusable() const;

    struct Impl;
    explicit HttpConnection(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace merovan::kube
