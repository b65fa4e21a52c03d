#pragma once
// A Kubernetes API client for one kubeconfig context: namespace and pod lists
// and the streamed container log. Copies share one connection pool and one
// credential cache; every call runs as a coroutine on the caller's executor
// (co_await it directly: the client must outlive the call).
//
//   auto client = merovan::kube::Client::for_context("prod");
//   auto namespaces = co_await client->list_namespaces();

#include "platform/base/result.h"
#include "platform/kube/address.h"
#include "platform/kube/api_types.h"
#include "platform/kube/client_config.h"
#include "platform/kube/credentials.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace merovan::kube {

class HttpConnection;

// The query of a container log request; parameters are sent in this order,
// each only when set: container, follow, previous, sinceSeconds, tailLines,
// timestamps.
struct LogOptions {
    std::string container;
    bool follow = false;
    bool previous = false;
    std::optional<std::int64_t> since_seconds;
    std::optional<std::int64_t> tail_lines;
    bool timestamps = false;
};

// "/api/v1/namespaces/{ns}/pods/{pod}/log?..." with every part URL-encoded.
std::string log_request_target(std::string_view namespace_name, std::string_view pod,
                               const LogOptions& options);
// Percent-encodes everything but unreserved characters (RFC 3986).
std::string url_encode(std::string_view text);

// The body of a log response, whatever its status, as it arrives.
class LogStream {
public:
    LogStream(std::unique_ptr<HttpConnection> connection, unsigned status);
    LogStream(LogStream&&) noexcept;
    LogStream& operator=(LogStream&&) noexcept;
    ~LogStream();

    // The HTTP status of the response (the body of a refusal is a Status document).
    unsigned status() const { return status_; }
    // Reads the next bytes into `into` as soon as some have arrived; 0 at the
    // end of the body; a read error is an error value. Cancellable.
    boost::asio::awaitable<Result<std::size_t>> read_some(std::span<char> into);
    // The next chunk (up to 64 KiB), or nullopt at the end of the body.
    boost::asio::awaitable<Result<std::optional<std::string>>> next();

private:
    std::unique_ptr<HttpConnection> connection_;
    unsigned status_ = 0;
};

class Client {
public:
    // A client for a resolved configuration; `env` gives the proxy variables
    // and `clock` the time for token files and exec credential expiry.
    static Result<Client> create(ClientConfig config,
                                 ProxyEnvironment env = ProxyEnvironment::from_process(),
                                 Clock clock = {});
    // Reads the user's kubeconfig anew and builds a client for `context`.
    static Result<Client> for_context(std::string_view context);

    // GET /api/v1/namespaces: the namespaces in response order.
    boost::asio::awaitable<Result<std::vector<Namespace>>> list_namespaces() const;
    // GET /api/v1/namespaces/{ns}/pods, or /api/v1/pods for an empty namespace
    // (the pods of all namespaces).
    boost::asio::awaitable<Result<std::vector<Pod>>> list_pods(std::string namespace_name) const;
    // The container log: the response body whatever its status. A failure
    // before a response (connection, TLS, credentials) is an error value.
    boost::asio::awaitable<Result<LogStream>> stream_log(std::string namespace_name,
                                                         std::string pod, LogOptions options) const;
    // GET of any path and query: the body of a success status, else the error.
    boost::asio::awaitable<Result<std::string>> get(std::string target) const;

    const ClientConfig& config() const;
    // The proxy requests go through (proxy-url, else the environment's), if any.
    const std::optional<ProxyAddress>& proxy() const;

    struct Shared;

private:
    explicit Client(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    std::shared_ptr<Shared> shared_;
};

// A client bound to one namespace: what a log stream task uses for its pod.
class PodsApi {
public:
    PodsApi(Client client, std::string namespace_name)
        : client_(std::move(client)), namespace_(std::move(namespace_name)) {}

    // The log of `pod` in this namespace (Client::stream_log).
    boost::asio::awaitable<Result<LogStream>> stream_log(std::string pod,
                                                         LogOptions options) const {
        return client_.stream_log(namespace_, std::move(pod), std::move(options));
    }
    const std::string& namespace_name() const { return namespace_; }
    const Client& client() const { return client_; }

private:
    Client client_;
    std::string namespace_;
};

} // namespace merovan::kube
