#include "platform/kube/https_get.h"

#include "platform/kube/address.h"
#include "platform/kube/lookup.h"
#include "platform/kube/transport.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <openssl/crypto.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace merovan::kube {

namespace {

namespace asio = boost::asio;

// A caller of https_get may still be inside OpenSSL when the program ends (the
// version check's thread is never waited for). OpenSSL's clean-up at exit
// would free the tables that thread reads, so it is not registered; the end of
// the process frees everything anyway. Runs before main, so before OpenSSL's
// first initialisation, which is the only one that can say so.
[[maybe_unused]] const bool NO_OPEN_SSL_CLEANUP_AT_EXIT =
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

asio::awaitable<Result<HttpsGetResponse>> get(Endpoint endpoint, std::string target,
                                              std::size_t max_body) {
    auto connection = co_await HttpConnection::connect(endpoint);
    if (!connection) {
        co_return connection.error();
    }
    // Named, not temporaries inside co_await: g++ 12 mishandles those.
    const HttpRequest request{std::move(target), {}};
    auto head = co_await (*connection)->send(request);
    if (!head) {
        co_return head.error();
    }
    HttpsGetResponse response{head->status, head->content_type, {}};
    // Read in pieces so that an endless body stops at the cap.
    std::string piece(16 * 1024, '\0');
    while (true) {
        const std::span<char> into(piece.data(), piece.size());
        auto n = co_await (*connection)->read_some(into);
        if (!n) {
            co_return n.error();
        }
        if (*n == 0) {
            co_return response;
        }
        if (response.body.size() + *n > max_body) {
            co_return fail("GET " + endpoint.server.url() + ": the body is longer than " +
                           std::to_string(max_body) + " bytes");
        }
        response.body.append(piece.data(), *n);
    }
}

} // namespace

Result<HttpsGetResponse> https_get(std::string_view server, std::string_view target,
                                   const HttpsGetOptions& options) {
    const auto deadline = std::chrono::steady_clock::now() + options.limit;
    const auto no_answer = [&] {
        return fail("GET " + std::string(server) + std::string(target) + ": no answer within " +
                    std::to_string(options.limit.count()) + " ms");
    };
    auto address = parse_server_address(server, false);
    if (!address) {
        return address.error();
    }
    if (address->scheme != "https") {
        return fail("not an https address: " + address->url());
    }
    auto proxy = select_proxy(*address, "", ProxyEnvironment::from_process());
    if (!proxy) {
        return proxy.error();
    }
    auto tls = make_tls_context(TlsConfig{}, nullptr);
    if (!tls) {
        return tls.error();
    }
    Endpoint endpoint{*address, std::move(proxy).value(), std::move(tls).value(), {}};

    // The io_context below cannot give up on a lookup of its own: its
    // resolver thread is joined when it ends, however long the lookup hangs.
    const std::string& host = endpoint.proxy ? endpoint.proxy->host : endpoint.server.host;
    auto addresses = lookup_until(options.lookup, host, deadline);
    if (!addresses) {
        return no_answer();
    }
    if (!*addresses) {
        const std::string dial =
            endpoint.proxy ? endpoint.proxy->authority() : endpoint.server.authority();
        return fail("dial tcp " + dial + ": lookup " + host + ": " + addresses->error().message);
    }
    endpoint.dial_addresses = std::move(*addresses).value();

    std::optional<Result<HttpsGetResponse>> result;
    {
        asio::io_context io;
        asio::co_spawn(
            io,
            [&result, endpoint = std::move(endpoint), target = std::string(target),
             max_body = options.max_body]() mutable -> asio::awaitable<void> {
                Result<HttpsGetResponse> r =
                    co_await get(std::move(endpoint), std::move(target), max_body);
                result.emplace(std::move(r));
            },
            [&result](const std::exception_ptr& error) {
                if (error && !result) {
                    result.emplace(fail("GET failed unexpectedly"));
                }
            });
        io.run_until(deadline);
        // When the limit passed, leaving this scope destroys the unfinished
        // request with the io_context (sockets closed, nothing left running).
    }
    if (!result) {
        return no_answer();
    }
    return std::move(*result);
}

} // namespace merovan::kube
