/*
 * Sends GET requests to a Kubernetes API server and returns either parsed lists or a raw log
 * stream. Client::create resolves the proxy, the TLS context and the credentials once into a
 * Shared object, which every copy of the Client points to. Each request goes through Shared::open.
 * It gets the current credential, checks the header values and picks the endpoint. It then reuses
 * an idle connection or opens a new one, and retries once for a stale connection and once for a
 * 401. get reads the whole body, puts a reusable connection back in the per-execution-context
 * IdleConnections pool and turns a status outside 2xx into an error. stream_log instead hands the
 * connection to a LogStream.
 */
#include "platform/kube/client.h"

#include "platform/kube/transport.h"

#include <boost/asio/execution_context.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <mutex>
#include <vector>

namespace merovan::kube {

namespace asio = boost::asio;

namespace {

constexpr std::size_t MAX_IDLE_CONNECTIONS = 4;
// The buffer size of each LogStream::next read.
constexpr std::size_t CHUNK_SIZE = 64 * 1024;

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Idle keep-alive connections, kept by the execution context whose sockets
// they use, so that none outlives it whatever the client's lifetime. Entries
// of clients that are gone are dropped at the next take or park.
class IdleConnections final : public asio::execution_context::service {
public:
    using key_type = IdleConnections;
    // key_type and this id let asio::use_service find or create the one instance for each
    // execution context.
    static inline asio::execution_context::id id;

    explicit IdleConnections(asio::execution_context& context) : service(context) {}

    // Returns the first parked connection of the same Shared object (compared by address) and the
    // same credential generation; returns nullptr when there is none.
    std::unique_ptr<HttpConnection> take(const void* owner, std::uint64_t generation) {
        // Declared outside the locked scope so that the connections of expired entries are closed
        // after the mutex is released.
        std::vector<Entry> dropped; // destroyed after the lock is released
        std::unique_ptr<HttpConnection> found;
        {
            std::lock_guard lock(mu_);
            purge(dropped);
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->owner.lock().get() == owner && it->generation == generation) {
                    found = std::move(it->connection);
                    entries_.erase(it);
                    break;
                }
            }
        }
        return found;
    }

    // With four entries already parked the connection is not kept and is destroyed when the
    // function returns.
    void park(std::weak_ptr<const void> owner, std::uint64_t generation,
              std::unique_ptr<HttpConnection> connection) {
        // Declared before the lock guard, so it is destroyed after the lock is released.
        std::vector<Entry> dropped;
        std::lock_guard lock(mu_);
        purge(dropped);
        if (entries_.size() < MAX_IDLE_CONNECTIONS) {
            entries_.push_back({std::move(owner), generation, std::move(connection)});
        }
    }

private:
    struct Entry {
        std::weak_ptr<const void> owner;
        // The credential generation the connection's requests were sent with; take matches on it,
        // so a connection is not reused across a new credential.
        std::uint64_t generation;
        std::unique_ptr<HttpConnection> connection;
    };

    // Runs when the execution context shuts down; swapping the entries out under the lock lets
    // them be destroyed once the lock is released.
    void shutdown() override {
        std::vector<Entry> dropped;
        std::lock_guard lock(mu_);
        dropped.swap(entries_);
    }

    // Moves entries whose owning Shared has been destroyed into `dropped`.
    void purge(std::vector<Entry>& dropped) {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->owner.expired()) {
                dropped.push_back(std::move(*it));
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mu_;
    std::vector<Entry> entries_;
};

// One open request: the connection with its response head, and what it was sent with.
struct Exchange {
    std::unique_ptr<HttpConnection> connection;
    ResponseHead head;
    // Kept so that get can park the connection under the credential generation it was opened with.
    std::uint64_t generation = 0;
};

} // namespace

// Example: "a b/c" becomes "a%20b%2Fc"; each reserved byte becomes '%' and two uppercase hex
// digits of its value.
std::string url_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        }
    }
    return out;
}

std::string log_request_target(std::string_view namespace_name, std::string_view pod,
                               const LogOptions& o) {
    std::string target =
        "/api/v1/namespaces/" + url_encode(namespace_name) + "/pods/" + url_encode(pod) + "/log";
    // The first added parameter gets '?' and every later one '&'; for example container "app",
    // follow and tailLines 10 give "/log?container=app&follow=true&tailLines=10".
    char sep = '?';
    auto add = [&](std::string_view key, const std::string& value) {
        target += sep;
        target += key;
        target += '=';
        target += url_encode(value);
        sep = '&';
    };
    if (!o.container.empty()) {
        add("container", o.container);
    }
    if (o.follow) {
        add("follow", "true");
    }
    if (o.previous) {
        add("previous", "true");
    }
    if (o.since_seconds) {
        add("sinceSeconds", std::to_string(*o.since_seconds));
    }
    if (o.tail_lines) {
        add("tailLines", std::to_string(*o.tail_lines));
    }
    if (o.timestamps) {
        add("timestamps", "true");
    }
    return target;
}

LogStream::LogStream(std::unique_ptr<HttpConnection> connection, unsigned status)
    : connection_(std::move(connection)), status_(status) {}
// Defined here because HttpConnection is only forward-declared in the header, and unique_ptr needs
// the complete type to destroy it.
LogStream::LogStream(LogStream&&) noexcept = default;
LogStream& LogStream::operator=(LogStream&&) noexcept = default;
LogStream::~LogStream() = default;

asio::awaitable<Result<std::size_t>> LogStream::read_some(std::span<char> into) {
    co_return co_await connection_->read_some(into);
}

asio::awaitable<Result<std::optional<std::string>>> LogStream::next() {
    // One read per call: it allocates the full chunk, then shrinks it to the bytes that arrived; a
    // read of 0 means the end of the body.
    std::string chunk(CHUNK_SIZE, '\0');
    auto n = co_await connection_->read_some(chunk);
    if (!n) {
        co_return n.error();
    }
    if (*n == 0) {
        co_return std::optional<std::string>();
    }
    chunk.resize(*n);
    co_return std::optional<std::string>(std::move(chunk));
}

struct Client::Shared {
    ClientConfig config;
    Endpoint endpoint; // with the TLS context of the configured client certificate
    std::shared_ptr<Credentials> credentials;
    std::vector<HttpHeader> impersonation;
    // Set by create only for an https server; when false, credentials and impersonation stay
    // empty.
    bool send_credentials = true; // only over https

    std::mutex mu;
    // exec_tls is rebuilt whenever a credential arrives with a different generation; mu guards
    // both fields across concurrent calls.
    std::uint64_t exec_tls_generation = 0;
    std::shared_ptr<const TlsContext> exec_tls; // for the exec plugin's certificate

    // The endpoint for a request sent with `material` (an exec plugin's client
    // certificate needs a TLS context of its own).
    Result<Endpoint> endpoint_for(const AuthMaterial& material) {
        if (!material.exec_certificate || config.server.scheme != "https") {
            return endpoint;
        }
        std::lock_guard lock(mu);
        if (!exec_tls || exec_tls_generation != material.generation) {
            auto tls = make_tls_context(config.tls, &*material.exec_certificate);
            if (!tls) {
                return fail("exec plugin's client certificate: " + tls.error().message);
            }
            exec_tls = std::move(tls).value();
            exec_tls_generation = material.generation;
        }
        // A copy of the shared endpoint with only its TLS context replaced.
        Endpoint e = endpoint;
        e.tls = exec_tls;
        return e;
    }

    Result<void> check_headers(const AuthMaterial& material) const {
        if (auto ok = check_header_value("Authorization", material.authorization); !ok) {
            return ok;
        }
        for (const auto& h : impersonation) {
            if (auto ok = check_header_value(h.name, h.value); !ok) {
                return ok;
            }
        }
        return Result<void>{};
    }

    // Sends a GET and reads the response head. A reused connection that
    // fails before any response is replaced once; a 401 to an exec
    // plugin's credential runs the plugin again and retries once.
    asio::awaitable<Result<Exchange>> open(const std::string& target, bool json) {
        // The executor's execution context owns the idle pool, so connections never outlive the
        // context whose sockets they use.
        const auto executor = co_await asio::this_coro::executor;
        auto& idle = asio::use_service<IdleConnections>(
            asio::query(executor, asio::execution::context_as<asio::execution_context&>));
        bool retried_auth = false;
        bool retried_stale = false;
        while (true) {
            // Without credentials the material stays default-constructed, so no Authorization
            // header is added.
            AuthMaterial material;
            if (send_credentials) {
                auto got = co_await credentials->get();
                if (!got) {
                    co_return got.error();
                }
                material = std::move(got).value();
            }
            // A credential with a line break would end the header inside the
            // request: refuse it before any connection is made.
            if (auto ok = check_headers(material); !ok) {
                co_return fail("GET " + config.server.url() + target + ": " + ok.error().message);
            }
            auto ep = endpoint_for(material);
            if (!ep) {
                co_return ep.error();
            }
            // The pool is keyed by this Shared's address, the same object that get parks under
            // through its weak_ptr.
            auto connection = idle.take(this, material.generation);
            const bool reused = connection != nullptr;
            if (!connection) {
                auto fresh = co_await HttpConnection::connect(*ep);
                if (!fresh) {
                    co_return fresh.error();
                }
                connection = std::move(fresh).value();
            }
            // response_head_timeout bounds the wait for the response head.
            HttpRequest request{target, {}, config.connection.response_head_timeout};
            if (json) {
                request.headers.push_back({"Accept", "application/json"});
            }
            if (!material.authorization.empty()) {
                request.headers.push_back({"Authorization", material.authorization});
            }
            request.headers.insert(request.headers.end(), impersonation.begin(),
                                   impersonation.end());
            auto head = co_await connection->send(request);
            if (!head) {
                // A server that took the request and did not answer is not
                // asked again.
                if (reused && !retried_stale && !connection->timed_out()) {
                    // Only a reused connection may be stale, and only one such retry is made, so a
                    // second failure is returned.
                    retried_stale = true; // the server may have closed an idle connection
                    continue;
                }
                co_return head.error();
            }
            // Invalidating the failing generation makes the next credentials->get run the plugin
            // again; the 401 connection is discarded when the loop repeats.
            if (head->status == 401 && material.from_exec && !retried_auth) {
                retried_auth = true;
                credentials->invalidate(material.generation);
                continue;
            }
            co_return Exchange{std::move(connection), *head, material.generation};
        }
    }

    Error refused(unsigned status, std::string_view body) const {
        Error e = api_error(status, body);
        // Example: a 401 from a plain http server reads as the Status message followed by this
        // hint.
        if (status == 401 && !send_credentials) {
            e.message += " (credentials are not sent to a plain http server)";
        }
        return e;
    }
};

namespace {

// Impersonation headers are only sent when a user is set; each group gets its own header, and each
// extra key is URL-encoded into the header name with one header per value.
std::vector<HttpHeader> impersonation_headers(const Impersonation& imp) {
    std::vector<HttpHeader> out;
    if (imp.user.empty()) {
        return out;
    }
    out.push_back({"Impersonate-User", imp.user});
    if (!imp.uid.empty()) {
        out.push_back({"Impersonate-Uid", imp.uid});
    }
    for (const auto& group : imp.groups) {
        out.push_back({"Impersonate-Group", group});
    }
    for (const auto& [key, values] : imp.extra) {
        for (const auto& value : values) {
            out.push_back({"Impersonate-Extra-" + url_encode(key), value});
        }
    }
    return out;
}

} // namespace

Result<Client> Client::create(ClientConfig config, ProxyEnvironment env, Clock clock) {
    auto shared = std::make_shared<Shared>();
    // The proxy is resolved first, so a bad proxy setting fails before any TLS context or
    // credential is built.
    auto proxy = select_proxy(config.server, config.proxy_url, env);
    if (!proxy) {
        return proxy.error();
    }
    shared->endpoint.server = config.server;
    shared->endpoint.proxy = std::move(proxy).value();
    shared->endpoint.server_name = config.tls.server_name;
    shared->endpoint.keep_alive = config.connection.keep_alive;
    const bool https = config.server.scheme == "https";
    // TLS is needed when either the server or the proxy speaks https; the client certificate is
    // only given for an https server.
    const bool https_proxy = shared->endpoint.proxy && shared->endpoint.proxy->scheme == "https";
    if (https || https_proxy) {
        const ClientCertificate* cert =
            config.auth.client_certificate ? &*config.auth.client_certificate : nullptr;
        auto tls = make_tls_context(config.tls, https ? cert : nullptr);
        if (!tls) {
            return tls.error();
        }
        shared->endpoint.tls = std::move(tls).value();
    }
    // Credentials are only created for https, so open never dereferences the null credentials of a
    // plain http client.
    shared->send_credentials = https;
    if (https) {
        auto credentials = Credentials::create(config, std::move(clock));
        if (!credentials) {
            return credentials.error();
        }
        shared->credentials = std::move(credentials).value();
        shared->impersonation = impersonation_headers(config.auth.impersonate);
    }
    // The config is moved only after every earlier use of it.
    shared->config = std::move(config);
    return Client(std::move(shared));
}

Result<Client> Client::for_context(std::string_view context) {
    // The kubeconfig is read anew on each call; nothing is cached between clients.
    auto kubeconfig = load_kubeconfig();
    if (!kubeconfig) {
        return kubeconfig.error();
    }
    auto config = make_client_config(*kubeconfig, context);
    if (!config) {
        return config.error();
    }
    return create(std::move(config).value());
}

const ClientConfig& Client::config() const {
    return shared_->config;
}

const std::optional<ProxyAddress>& Client::proxy() const {
    return shared_->endpoint.proxy;
}

asio::awaitable<Result<std::string>> Client::get(std::string target) const {
    // The shared_ptr copy keeps Shared alive across the suspension points even if this Client
    // object is moved from.
    const std::shared_ptr<Shared> shared = shared_;
    const auto executor = co_await asio::this_coro::executor;
    auto exchange = co_await shared->open(target, true);
    if (!exchange) {
        co_return exchange.error();
    }
    // The whole body is read before parking, which lets an error response's connection be reused
    // too.
    auto body = co_await exchange->connection->read_body();
    if (!body) {
        co_return body.error();
    }
    const unsigned status = exchange->head.status;
    if (exchange->connection->reusable()) {
        asio::use_service<IdleConnections>(
            asio::query(executor, asio::execution::context_as<asio::execution_context&>))
            .park(std::weak_ptr<const void>(shared), exchange->generation,
                  std::move(exchange->connection));
    }
    // Any status from 200 to 299 counts as success.
    if (status < 200 || status > 299) {
        co_return shared->refused(status, *body);
    }
    co_return std::move(body).value();
}

asio::awaitable<Result<std::vector<Namespace>>> Client::list_namespaces() const {
    auto body = co_await get("/api/v1/namespaces");
    if (!body) {
        co_return body.error();
    }
    co_return parse_namespace_list(*body);
}

asio::awaitable<Result<std::vector<Pod>>> Client::list_pods(std::string namespace_name) const {
    // An empty namespace selects the pods of all namespaces.
    const std::string target = namespace_name.empty()
                                   ? std::string("/api/v1/pods")
                                   : "/api/v1/namespaces/" + url_encode(namespace_name) + "/pods";
    auto body = co_await get(target);
    if (!body) {
        co_return body.error();
    }
    co_return parse_pod_list(*body);
}

asio::awaitable<Result<LogStream>> Client::stream_log(std::string namespace_name, std::string pod,
                                                      LogOptions options) const {
    const std::shared_ptr<Shared> shared = shared_;
    auto exchange = co_await shared->open(log_request_target(namespace_name, pod, options), false);
    if (!exchange) {
        co_return exchange.error();
    }
    // The status is not checked, and the connection belongs to the LogStream and never goes back
    // to the pool.
    co_return LogStream(std::move(exchange->connection), exchange->head.status);
}

} // namespace merovan::kube
