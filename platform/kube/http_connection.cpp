/*
 * Opens one HTTP/1.1 connection to a server and runs GET requests on it, one after another, with
 * the response body streamed straight into the caller's buffer. connect() resolves or takes the
 * dial addresses and dials TCP with a deadline. It sets close-on-exec, no-delay and keep-alive,
 * optionally goes through an HTTPS, SOCKS5 or HTTP proxy, then does TLS to the server, and stores
 * the resulting stream in a variant. send() writes a request and reads only the response head.
 * read_some() or read_body() must then drain the body before the next send(), because the
 * per-request parser, the read buffer and the broken flag in Impl carry state between these calls.
 */
#include "platform/kube/transport.h"

#include "platform/kube/base64.h"
#include "platform/kube/tls_context_impl.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <variant>
#include <vector>

namespace merovan::kube {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// One deadline for the whole dial: async_connect tries every endpoint within it, and when no HTTPS
// proxy re-arms it, it also covers the SOCKS5 or CONNECT exchange that follows on the same socket.
constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(30);
// Each TLS handshake, to the proxy or to the server, gets its own limit counted from its own
// start.
constexpr auto TLS_HANDSHAKE_TIMEOUT = std::chrono::seconds(10);
// Makes every awaited operation return its error_code in a tuple instead of throwing, so each step
// can turn a failure into a Result error with its own context.
constexpr auto AS_TUPLE = asio::as_tuple(asio::use_awaitable);
// The most a connection keeps of a response that the parser has not taken
// yet: a response head, a chunk-size line with its extensions, or the
// trailer. Body bytes go straight on into the caller's buffer, so an endless
// body needs no bound of its own; an answer that outgrows this one fails.
constexpr std::uint32_t MAX_UNPARSED = 64 * 1024;

// The connection's stream: plain TCP, TLS, or TLS to the server inside TLS to
// an HTTPS proxy. Operations visit the alternative in use.
using Tcp = beast::tcp_stream;
using Tls = ssl::stream<Tcp>;
using TlsInTls = ssl::stream<Tls>;
using Stream = std::variant<Tcp, Tls, TlsInTls>;

// Turns TCP keep-alive on with the given idle time, interval and count.
Result<void> set_keep_alive(tcp::socket& socket, const KeepAlive& k) {
    // Keep-alive is turned on through Asio first; the tuning options below only matter once it is
    // on.
    error_code ec;
    socket.set_option(asio::socket_base::keep_alive(true), ec);
    if (ec) {
        return fail("keep-alive: " + ec.message());
    }
    // The idle, interval and count options are Linux TCP-level options with no Asio wrapper, so
    // they are set on the raw descriptor.
    const int fd = socket.native_handle();
    // The kernel reads idle and interval as whole seconds; keep_alive() later rebuilds them with
    // std::chrono::seconds.
    const int idle = static_cast<int>(k.idle.count());
    const int interval = static_cast<int>(k.interval.count());
    const int count = k.count;
    // The || chain stops at the first setsockopt that fails, so errno below still belongs to that
    // call.
    if (::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0 ||
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) != 0) {
        return fail("keep-alive: " + error_code(errno, boost::system::system_category()).message());
    }
    return Result<void>{};
}

// Marks the socket close-on-exec. Asio opens sockets without SOCK_CLOEXEC, so
// a program started from any thread would otherwise keep the connection open.
Result<void> set_close_on_exec(tcp::socket& socket) {
    const int fd = socket.native_handle();
    // Reads the current descriptor flags and ORs in FD_CLOEXEC, so that no other flag is cleared.
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) {
        return fail("close-on-exec: " +
                    error_code(errno, boost::system::system_category()).message());
    }
    return Result<void>{};
}

// Returns the option's int value, or -1 when getsockopt fails; keep_alive() compares it with 1, so
// a failed read counts as "off".
int socket_option(int fd, int level, int name) {
    int value = 0;
    socklen_t size = sizeof value;
    if (::getsockopt(fd, level, name, &value, &size) != 0) {
        return -1;
    }
    return value;
}

// Peels off every TLS layer down to the tcp_stream, which owns both the socket and the deadline
// timer.
template <class S>
Tcp& lowest_tcp(S& stream) {
    return beast::get_lowest_layer(stream);
}

bool is_ip_literal(const std::string& host) {
    error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// `text` with control bytes and bytes above ASCII written as \xNN, for error texts.
std::string printable(std::string_view text) {
    // High nibble first, then low nibble: a newline (0x0a) becomes "\x0a", and the byte 0xc3
    // becomes "\xc3".
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// SNI (for names only) and the name or IP the certificate must carry. A name
// that OpenSSL does not take (one with a NUL, an IP it cannot read) would
// leave the certificate's name unchecked, so it refuses the connection.
Result<void> prepare_verification(SSL* native, const std::string& name, bool insecure) {
    // A NUL is checked first because c_str() would cut the name short at it; such a name is never
    // treated as an IP, so it is refused at the check below.
    const bool nul = name.find('\0') != std::string::npos;
    const bool ip = !nul && is_ip_literal(name);
    // SNI carries host names only, so IP literals are left out of the ClientHello.
    if (!ip) {
        // SSL_set_tlsext_host_name() without its C cast.
        SSL_ctrl(native, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(name.c_str()));
    }
    // Insecure mode still sends SNI but sets no expected name or IP, so any certificate name
    // passes.
    if (insecure) {
        return Result<void>{};
    }
    X509_VERIFY_PARAM* param = SSL_get0_param(native);
    // Names are never taken from the subject's CN, and IP servers match IP SANs only.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS |
                                               X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    // The IP is passed as text for OpenSSL to parse; the host name is passed with its length, so a
    // name with a NUL is not cut short here.
    const int set = ip ? X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str())
                       : X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size());
    // Clearing the OpenSSL error queue keeps this failure's entries out of later error reports on
    // this thread.
    if (nul || set != 1) {
        ERR_clear_error();
        return fail("tls: cannot verify the certificate against the name \"" + printable(name) +
                    "\"");
    }
    return Result<void>{};
}

// A certificate the verifier rejects shows up only as a generic handshake error, so the verify
// result is checked first for the specific reason. Otherwise a timeout or the plain error text is
// reported. `name` is what the certificate was checked against; `peer` is host:port.
std::string handshake_failure(SSL* native, const error_code& ec, const std::string& name,
                              const std::string& peer) {
    const long verify = SSL_get_verify_result(native);
    if (verify != X509_V_OK) {
        return "tls: failed to verify certificate for " + name + ": " +
               X509_verify_cert_error_string(verify);
    }
    if (ec == beast::error::timeout) {
        return "tls handshake with " + peer + ": timeout";
    }
    return "tls handshake with " + peer + ": " + ec.message();
}

// Completes the TLS handshake of `stream`, verifying `name`.
template <class Next>
asio::awaitable<Result<void>> tls_handshake(ssl::stream<Next>& stream, const TlsContext& tls,
                                            const std::string& name, const std::string& peer) {
    // Templated on the next layer, so the same code serves TLS over TCP and TLS over the proxy's
    // TLS.
    SSL* native = stream.native_handle();
    if (auto ok = prepare_verification(native, name, tls.insecure()); !ok) {
        co_return ok.error();
    }
    // The deadline sits on the bottom tcp_stream and therefore covers every read and write of the
    // handshake; it stays armed afterwards until the caller re-arms or clears it.
    beast::get_lowest_layer(stream).expires_after(TLS_HANDSHAKE_TIMEOUT);
    auto [ec] = co_await stream.async_handshake(ssl::stream_base::client, AS_TUPLE);
    if (ec) {
        co_return fail(handshake_failure(native, ec, name, peer));
    }
    co_return Result<void>{};
}

// The Proxy-Authorization value for Basic authentication, built from "username:password".
std::string basic_credentials(const ProxyAddress& proxy) {
    return "Basic " + base64_encode(proxy.username + ":" + proxy.password);
}

// Sends CONNECT host:port (also used as the Host header) and accepts only a 200 answer. Any other
// status fails with the proxy's code and reason phrase.
template <class S>
asio::awaitable<Result<void>> http_connect(S& stream, const ProxyAddress& proxy,
                                           const std::string& target) {
    http::request<http::empty_body> req{http::verb::connect, target, 11};
    req.set(http::field::host, target);
    if (!proxy.username.empty() || !proxy.password.empty()) {
        req.set(http::field::proxy_authorization, basic_credentials(proxy));
    }
    auto [wec, written] = co_await http::async_write(stream, req, AS_TUPLE);
    if (wec) {
        co_return fail("proxyconnect tcp " + proxy.authority() + ": " + wec.message());
    }
    // Both the buffer and the parser are capped at MAX_UNPARSED bytes, so a proxy answer with a
    // longer head fails instead of growing memory.
    beast::flat_buffer buffer(MAX_UNPARSED);
    http::response_parser<http::empty_body> parser;
    parser.header_limit(MAX_UNPARSED);
    parser.skip(true); // a CONNECT answer has no body
    auto [rec, read] = co_await http::async_read(stream, buffer, parser, AS_TUPLE);
    if (rec) {
        co_return fail("proxyconnect tcp " + proxy.authority() + ": " + rec.message());
    }
    const auto& res = parser.get();
    if (res.result_int() != 200) {
        co_return fail("proxyconnect tcp " + proxy.authority() + ": proxy answered " +
                       std::to_string(res.result_int()) + " " + std::string(res.reason()));
    }
    co_return Result<void>{};
}

// The table follows the reply codes 0 to 8 in the SOCKS5 standard's order; any higher code is
// reported by its number, for example "unknown code 9".
std::string socks_reply_text(unsigned char code) {
    static constexpr std::array<const char*, 9> TEXTS = {"succeeded",
                                                         "general SOCKS server failure",
                                                         "connection not allowed by ruleset",
                                                         "network unreachable",
                                                         "host unreachable",
                                                         "connection refused",
                                                         "TTL expired",
                                                         "command not supported",
                                                         "address type not supported"};
    return code < TEXTS.size() ? TEXTS[code] : "unknown code " + std::to_string(code);
}

// RFC 1928 CONNECT (with RFC 1929 username/password when given); host names
// are sent to the proxy unresolved.
asio::awaitable<Result<void>> socks5_connect(Tcp& stream, const ProxyAddress& proxy,
                                             const ServerAddress& server) {
    // Every SOCKS error starts with "socks connect tcp proxy->server".
    const std::string where = "socks connect tcp " + proxy.authority() + "->" + server.authority();
    auto io_fail = [&](const error_code& ec) { return fail(where + ": " + ec.message()); };
    const bool with_auth = !proxy.username.empty() || !proxy.password.empty();
    // Greeting: version 5, one method, method 0 (no authentication). With credentials, two methods
    // are offered: 0 and 2 (username/password).
    std::vector<unsigned char> hello = {5, 1, 0};
    if (with_auth) {
        hello = {5, 2, 0, 2};
    }
    if (auto [ec, n] = co_await asio::async_write(stream, asio::buffer(hello), AS_TUPLE); ec) {
        co_return io_fail(ec);
    }
    std::array<unsigned char, 2> choice{};
    if (auto [ec, n] = co_await asio::async_read(stream, asio::buffer(choice), AS_TUPLE); ec) {
        co_return io_fail(ec);
    }
    // The reply must carry version 5, and method 0xFF means the proxy accepted none of the offered
    // methods.
    if (choice[0] != 5 || choice[1] == 0xFF) {
        co_return fail(where + ": no acceptable authentication methods");
    }
    // Method 2 needs credentials, and each part must fit a single length byte, so at most 255
    // bytes each.
    if (choice[1] == 2) {
        if (!with_auth || proxy.username.size() > 255 || proxy.password.size() > 255) {
            co_return fail(where + ": the proxy asks for a username and password");
        }
        // Subnegotiation version 1, then the username length and bytes, then the password length
        // and bytes.
        std::vector<unsigned char> auth = {1, static_cast<unsigned char>(proxy.username.size())};
        auth.insert(auth.end(), proxy.username.begin(), proxy.username.end());
        auth.push_back(static_cast<unsigned char>(proxy.password.size()));
        auth.insert(auth.end(), proxy.password.begin(), proxy.password.end());
        if (auto [ec, n] = co_await asio::async_write(stream, asio::buffer(auth), AS_TUPLE); ec) {
            co_return io_fail(ec);
        }
        std::array<unsigned char, 2> status{};
        if (auto [ec, n] = co_await asio::async_read(stream, asio::buffer(status), AS_TUPLE); ec) {
            co_return io_fail(ec);
        }
        // Any non-zero status byte means the proxy refused the credentials.
        if (status[1] != 0) {
            co_return fail(where + ": username/password authentication failed");
        }
    } else if (choice[1] != 0) {
        co_return fail(where + ": unsupported authentication method " + std::to_string(choice[1]));
    }
    // Request head: version 5, command 1 (CONNECT), reserved 0; the address type and address
    // follow.
    std::vector<unsigned char> request = {5, 1, 0};
    error_code aec;
    const auto ip = asio::ip::make_address(server.host, aec);
    // Address type 1 carries 4 IPv4 bytes and type 4 carries 16 IPv6 bytes; any other host text
    // goes as type 3, a length byte plus the name, for the proxy to resolve.
    if (!aec && ip.is_v4()) {
        request.push_back(1);
        const auto bytes = ip.to_v4().to_bytes();
        request.insert(request.end(), bytes.begin(), bytes.end());
    } else if (!aec) {
        request.push_back(4);
        const auto bytes = ip.to_v6().to_bytes();
        request.insert(request.end(), bytes.begin(), bytes.end());
    } else {
        if (server.host.size() > 255) {
            co_return fail(where + ": host name too long");
        }
        request.push_back(3);
        request.push_back(static_cast<unsigned char>(server.host.size()));
        request.insert(request.end(), server.host.begin(), server.host.end());
    }
    // The port goes high byte first: 6443 is sent as 25, 43.
    request.push_back(static_cast<unsigned char>(server.port >> 8));
    request.push_back(static_cast<unsigned char>(server.port & 0xFF));
    if (auto [ec, n] = co_await asio::async_write(stream, asio::buffer(request), AS_TUPLE); ec) {
        co_return io_fail(ec);
    }
    // The reply head holds version, reply code, reserved byte and address type; the bound address
    // and port follow.
    std::array<unsigned char, 4> head{};
    if (auto [ec, n] = co_await asio::async_read(stream, asio::buffer(head), AS_TUPLE); ec) {
        co_return io_fail(ec);
    }
    if (head[1] != 0) {
        co_return fail(where + ": " + socks_reply_text(head[1]));
    }
    // The bound address and port must be read off the stream so that the next byte is the
    // server's. An IPv4 reply leaves 4+2 = 6 bytes, and a 9-byte name leaves one length byte and
    // then 11 more.
    std::size_t rest = 2; // the bound port
    if (head[3] == 1) {
        rest += 4;
    } else if (head[3] == 4) {
        rest += 16;
    } else if (head[3] == 3) {
        std::array<unsigned char, 1> len{};
        if (auto [ec, n] = co_await asio::async_read(stream, asio::buffer(len), AS_TUPLE); ec) {
            co_return io_fail(ec);
        }
        rest += len[0];
    } else {
        co_return fail(where + ": unknown address type in the reply");
    }
    std::vector<unsigned char> bound(rest);
    if (auto [ec, n] = co_await asio::async_read(stream, asio::buffer(bound), AS_TUPLE); ec) {
        co_return io_fail(ec);
    }
    co_return Result<void>{};
}

} // namespace

// Per-connection state shared by send(), read_some() and the query methods.
struct HttpConnection::Impl {
    std::shared_ptr<const TlsContext> tls; // outlives the TLS streams below
    // Empty until connect() emplaces one of the four stream shapes.
    std::optional<Stream> stream;
    // Holds bytes read from the socket that the parser has not consumed yet; a send() that finds
    // leftovers here keeps them for the next parse.
    beast::flat_buffer buffer{MAX_UNPARSED};
    // Replaced by each send(); the buffer_body lets the parser write body bytes directly into the
    // span given to read_some().
    std::optional<http::response_parser<http::buffer_body>> parser;
    // Combined with each request target into current_url, which every error message starts with.
    std::string server_url;
    std::string host_header;
    std::string target_prefix; // the path prefix, or the absolute URL start via a plain proxy
    // Set only for plain HTTP through an HTTP proxy, and then sent with every request.
    std::string proxy_authorization;
    std::optional<error_code> pending_error; // reported after the data read with it
    std::string current_url;
    // Set by any failed write or read; it blocks further sends and makes reusable() false.
    bool broken = false;
    bool timed_out = false; // the last send's response head did not come in time

    // Error texts take the form "GET <url>: <what>: <system message>".
    Error io_error(const std::string& what, const error_code& ec) const {
        return fail("GET " + current_url + ": " + what + ": " + ec.message());
    }
    // A failed read of the response head (`head`) or of the body.
    Error read_error(bool head, const error_code& ec) const {
        // buffer_overflow comes from the buffer's cap and header_limit from the parser's cap; both
        // mean that an unparsed piece outgrew MAX_UNPARSED.
        if (ec == http::error::buffer_overflow || ec == http::error::header_limit) {
            return fail("GET " + current_url +
                        (head ? ": reading the response: the response head"
                              : ": reading the body: a chunk-size line or the trailer") +
                        " is longer than " + std::to_string(MAX_UNPARSED) + " bytes");
        }
        return io_error(head ? "reading the response" : "reading the body", ec);
    }
};

// Rejects CR, LF and NUL, which could break the value into extra header lines. The set is built
// with length 3 because a plain "\r\n\0" literal would end at the NUL.
Result<void> check_header_value(std::string_view name, std::string_view value) {
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        return fail("invalid header field value for \"" + std::string(name) +
                    "\": it holds a carriage return, line feed or NUL");
    }
    return Result<void>{};
}

HttpConnection::HttpConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpConnection::~HttpConnection() = default;

// The result is either a fully set-up connection or an error prefixed with what was being dialed;
// nothing half-built is returned.
asio::awaitable<Result<std::unique_ptr<HttpConnection>>>
HttpConnection::connect(const Endpoint& endpoint) {
    const auto executor = co_await asio::this_coro::executor;
    const ServerAddress& server = endpoint.server;
    const bool https = server.scheme == "https";
    // TLS settings are needed both for an HTTPS server and for TLS to an HTTPS proxy.
    if ((https || (endpoint.proxy && endpoint.proxy->scheme == "https")) && !endpoint.tls) {
        co_return fail("no TLS settings for " + server.url());
    }
    auto impl = std::make_unique<Impl>();
    impl->tls = endpoint.tls;
    impl->server_url = server.url();
    // The Host header leaves out a default port and brackets an IPv6 literal. Host "::1" on port
    // 443 over HTTPS gives "[::1]"; port 6443 gives the full authority.
    const bool default_port = server.port == (https ? 443 : 80);
    impl->host_header = default_port
                            ? (server.host_is_ip && server.host.find(':') != std::string::npos
                                   ? "[" + server.host + "]"
                                   : server.host)
                            : server.authority();
    impl->target_prefix = server.path_prefix;

    // With a proxy, the TCP connection goes to the proxy, and the server is reached through it.
    const std::string dial_host = endpoint.proxy ? endpoint.proxy->host : server.host;
    const std::uint16_t dial_port = endpoint.proxy ? endpoint.proxy->port : server.port;
    const std::string dial = endpoint.proxy ? endpoint.proxy->authority() : server.authority();

    std::vector<tcp::endpoint> endpoints;
    // Given dial addresses bypass DNS entirely; each must be an IP literal, and it is dialed on
    // dial_port.
    if (endpoint.dial_addresses.empty()) {
        tcp::resolver resolver(executor);
        auto [rec, found] =
            co_await resolver.async_resolve(dial_host, std::to_string(dial_port), AS_TUPLE);
        if (rec) {
            co_return fail("dial tcp " + dial + ": lookup " + dial_host + ": " + rec.message());
        }
        for (const auto& entry : found) {
            endpoints.push_back(entry.endpoint());
        }
    }
    for (const std::string& text : endpoint.dial_addresses) {
        error_code ec;
        const asio::ip::address address = asio::ip::make_address(text, ec);
        if (ec) {
            co_return fail("dial tcp " + dial + ": not an IP address: " + text);
        }
        endpoints.emplace_back(address, dial_port);
    }
    Tcp plain(executor);
    // async_connect tries the endpoints in order until one connects, all within this single
    // deadline.
    plain.expires_after(CONNECT_TIMEOUT);
    if (auto [ec, ep] = co_await plain.async_connect(endpoints, AS_TUPLE); ec) {
        co_return fail("dial tcp " + dial + ": connect: " +
                       (ec == beast::error::timeout ? std::string("timeout") : ec.message()));
    }
    // As soon as the socket is handed over (the connect opens and connects in
    // one step); the program's own process starts close every descriptor
    // above standard error in the child anyway.
    if (auto ok = set_close_on_exec(plain.socket()); !ok) {
        co_return fail("dial tcp " + dial + ": " + ok.error().message);
    }
    // Turns off Nagle's algorithm so a small request goes out at once instead of waiting for
    // earlier data to be acknowledged.
    plain.socket().set_option(tcp::no_delay(true));
    // A connection that a NAT or load balancer drops silently would leave a
    // followed log waiting for ever; keep-alive probes turn it into a read error.
    if (auto ok = set_keep_alive(plain.socket(), endpoint.keep_alive); !ok) {
        co_return fail("dial tcp " + dial + ": " + ok.error().message);
    }
    // Once emplaced, it owns the socket moved out of `plain`, so later steps must use it rather
    // than `plain`.
    std::optional<Tls> proxy_tls; // TLS to an HTTPS proxy

    if (endpoint.proxy) {
        const ProxyAddress& proxy = *endpoint.proxy;
        if (proxy.scheme == "https") {
            proxy_tls.emplace(std::move(plain), endpoint.tls->context());
            if (auto ok = co_await tls_handshake(*proxy_tls, *endpoint.tls, proxy.host,
                                                 proxy.authority());
                !ok) {
                co_return fail("proxy " + proxy.authority() + ": " + ok.error().message);
            }
            // Re-arms the deadline after the handshake's 10 s limit, so the CONNECT exchange below
            // has its own 30 s.
            beast::get_lowest_layer(*proxy_tls).expires_after(CONNECT_TIMEOUT);
        }
        // SOCKS5 always runs on `plain`, since only an "https" proxy scheme creates proxy_tls.
        if (proxy.scheme == "socks5") {
            if (auto ok = co_await socks5_connect(plain, proxy, server); !ok) {
                co_return ok.error();
            }
        } else if (https) {
            // (No co_await inside ?: : g++ 12 mishandles its temporaries.)
            Result<void> ok;
            if (proxy_tls) {
                ok = co_await http_connect(*proxy_tls, proxy, server.authority());
            } else {
                ok = co_await http_connect(plain, proxy, server.authority());
            }
            if (!ok) {
                co_return ok.error();
            }
        } else {
            // Plain HTTP through an HTTP proxy: absolute-form requests.
            impl->target_prefix = "http://" + server.authority() + server.path_prefix;
            if (!proxy.username.empty() || !proxy.password.empty()) {
                impl->proxy_authorization = basic_credentials(proxy);
            }
        }
    }
    // An explicit server name replaces the host for both SNI and certificate checks, such as when
    // dialing an IP whose certificate names a host.
    const std::string& name = endpoint.server_name.empty() ? server.host : endpoint.server_name;
    // Four shapes: TLS inside the proxy's TLS, TLS over TCP, the proxy's TLS alone for plain HTTP
    // through an HTTPS proxy, or bare TCP.
    if (https && proxy_tls) {
        auto& s = impl->stream.emplace(std::in_place_type<TlsInTls>, std::move(*proxy_tls),
                                       endpoint.tls->context());
        if (auto ok = co_await tls_handshake(std::get<TlsInTls>(s), *endpoint.tls, name,
                                             server.authority());
            !ok) {
            co_return ok.error();
        }
    } else if (https) {
        auto& s = impl->stream.emplace(std::in_place_type<Tls>, std::move(plain),
                                       endpoint.tls->context());
        if (auto ok =
                co_await tls_handshake(std::get<Tls>(s), *endpoint.tls, name, server.authority());
            !ok) {
            co_return ok.error();
        }
    } else if (proxy_tls) {
        impl->stream.emplace(std::in_place_type<Tls>, std::move(*proxy_tls));
    } else {
        impl->stream.emplace(std::in_place_type<Tcp>, std::move(plain));
    }
    // Clears the dial and handshake deadlines, so an idle connection is never timed out by the
    // stream; send() arms its own.
    std::visit([](auto& s) { beast::get_lowest_layer(s).expires_never(); }, *impl->stream);
    co_return std::make_unique<HttpConnection>(std::move(impl));
}

// Writes one GET request and reads the response head only. The body must then be read with
// read_some() or read_body() before the next call.
asio::awaitable<Result<ResponseHead>> HttpConnection::send(const HttpRequest& request) {
    Impl& s = *impl_;
    s.current_url = s.server_url + request.target;
    s.timed_out = false;
    // A previous response whose body has not been fully read would be parsed as this response's
    // head, so the call is refused.
    if (s.broken || (s.parser && !s.parser->is_done())) {
        co_return fail("GET " + s.current_url + ": the connection is not ready for a request");
    }
    // Every header is checked before anything is written, so a bad value leaves the connection
    // untouched.
    for (const auto& h : request.headers) {
        if (auto ok = check_header_value(h.name, h.value); !ok) {
            co_return fail("GET " + s.current_url + ": " + ok.error().message);
        }
    }
    http::request<http::empty_body> req{http::verb::get, s.target_prefix + request.target, 11};
    req.set(http::field::host, s.host_header);
    req.set(http::field::user_agent, "merovan");
    if (!s.proxy_authorization.empty()) {
        req.set(http::field::proxy_authorization, s.proxy_authorization);
    }
    for (const auto& h : request.headers) {
        // insert() rather than set(), so repeated header names are all sent.
        req.insert(h.name, h.value);
    }
    req.keep_alive(true);
    // A fresh parser resets the response state; bytes already in the buffer are parsed as part of
    // this response.
    s.parser.emplace();
    s.parser->header_limit(MAX_UNPARSED);
    s.parser->body_limit(boost::none); // log bodies have no length
    // The deadline goes on the bottom TCP layer, beneath any TLS.
    Tcp& tcp_layer = std::visit([](auto& st) -> Tcp& { return lowest_tcp(st); }, *s.stream);
    const auto started = std::chrono::steady_clock::now();
    // Without a response timeout, the write and head read can wait indefinitely.
    if (request.response_timeout) {
        tcp_layer.expires_after(*request.response_timeout);
    }
    // Whether a failure came from the head's time limit (the stream closes
    // the socket then; a TLS layer may report that as another error).
    const auto head_timed_out = [&](const error_code& ec) {
        return request.response_timeout &&
               (ec == beast::error::timeout ||
                std::chrono::steady_clock::now() - started >= *request.response_timeout);
    };
    // Formats the limit from its count: 30000 prints "30 s", 1500 prints "1500 ms".
    const auto no_head_in_time = [&] {
        s.timed_out = true;
        const auto ms = request.response_timeout->count();
        const std::string limit =
            ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
        return fail("GET " + s.current_url + ": no response within " + limit);
    };
    if (auto [ec, n] = co_await std::visit(
            [&](auto& st) { return http::async_write(st, req, AS_TUPLE); }, *s.stream);
        ec) {
        // After a failed write, the head is still read, since a server's TLS alert may be waiting
        // there; an SSL-category read error is reported in place of the write error.
        s.broken = true;
        // A TLS 1.3 server that refused our certificate has sent its alert
        // before it closed: that alert is the useful error.
        auto [rec, m] = co_await std::visit(
            [&](auto& st) { return http::async_read_header(st, s.buffer, *s.parser, AS_TUPLE); },
            *s.stream);
        // Checked before the TLS alert, so a timed-out write reports the timeout and sets
        // timed_out.
        if (head_timed_out(ec)) {
            co_return no_head_in_time();
        }
        if (rec && rec.category() == asio::error::get_ssl_category()) {
            co_return s.io_error("reading the response", rec);
        }
        co_return s.io_error("sending the request", ec);
    }
    if (auto [ec, n] = co_await std::visit(
            [&](auto& st) { return http::async_read_header(st, s.buffer, *s.parser, AS_TUPLE); },
            *s.stream);
        ec) {
        s.broken = true;
        if (head_timed_out(ec)) {
            co_return no_head_in_time();
        }
        // Under TLS 1.3 a refused client certificate shows up here.
        co_return s.read_error(true, ec);
    }
    tcp_layer.expires_never(); // the body takes as long as it takes
    const auto& res = s.parser->get();
    // Returns the status code and the Content-Type value, which is empty when the header is
    // absent.
    co_return ResponseHead{res.result_int(), std::string(res[http::field::content_type])};
}

// Fills `into` with the next body bytes and returns their count; 0 means the body has ended. It
// also returns 0 before any send() and for an empty span.
asio::awaitable<Result<std::size_t>> HttpConnection::read_some(std::span<char> into) {
    Impl& s = *impl_;
    // An error met after some bytes were returned is reported on the next call, after the caller
    // has had those bytes.
    if (s.pending_error) {
        const error_code ec = *s.pending_error;
        s.pending_error.reset();
        co_return s.read_error(false, ec);
    }
    if (!s.parser || into.empty()) {
        co_return std::size_t{0};
    }
    // Beast reads max(512, free room) bytes at a time: keep room for large
    // reads, else a log body arrives 512 bytes per read. (All of the bound:
    // reserve() would raise the bound to what it is asked for.)
    s.buffer.reserve(MAX_UNPARSED);
    // A read may parse only framing, such as a chunk-size line, and give no body bytes, so reading
    // continues until body bytes arrive or the message ends.
    while (!s.parser->is_done()) {
        auto& body = s.parser->get().body();
        // Points the buffer_body at the caller's span; the parser copies body bytes there and
        // shrinks body.size by what it wrote.
        body.data = into.data();
        body.size = into.size();
        auto [ec, n] = co_await std::visit(
            [&](auto& st) { return http::async_read_some(st, s.buffer, *s.parser, AS_TUPLE); },
            *s.stream);
        const std::size_t got = into.size() - body.size;
        // The parser keeps no pointer into the caller's memory once this call returns.
        body.data = nullptr;
        body.size = 0;
        // need_buffer only means the span is full, which is a normal stop here.
        if (ec == http::error::need_buffer) {
            ec = {};
        }
        if (ec) {
            s.broken = true;
            // Bytes already copied are returned first, and the error is held back for the next
            // call.
            if (got > 0) {
                s.pending_error = ec;
                co_return got;
            }
            co_return s.read_error(false, ec);
        }
        if (got > 0) {
            co_return got;
        }
    }
    // Also reached when a prior call had already finished the body.
    co_return std::size_t{0};
}

asio::awaitable<Result<std::string>> HttpConnection::read_body() {
    // Grows the string 64 KiB at a time, reads into the new tail, then trims it to what arrived. A
    // read of 0 ends the body and returns everything collected so far.
    constexpr std::size_t STEP = 64 * 1024;
    std::string out;
    while (true) {
        const std::size_t old = out.size();
        out.resize(old + STEP);
        auto n = co_await read_some(std::span<char>(out.data() + old, STEP));
        if (!n) {
            co_return n.error();
        }
        out.resize(old + *n);
        if (*n == 0) {
            co_return out;
        }
    }
}

// True only when the last send() failed because no response head arrived in time; each send()
// resets it.
bool HttpConnection::timed_out() const {
    return impl_->timed_out;
}

// Reads the settings back from the socket itself: nullopt before connect or when SO_KEEPALIVE is
// off, and -1 in any field whose option could not be read.
std::optional<KeepAlive> HttpConnection::keep_alive() const {
    Impl& s = *impl_; // reads the socket's options only
    if (!s.stream) {
        return std::nullopt;
    }
    const int fd =
        std::visit([](auto& st) { return lowest_tcp(st).socket().native_handle(); }, *s.stream);
    if (socket_option(fd, SOL_SOCKET, SO_KEEPALIVE) != 1) {
        return std::nullopt;
    }
    return KeepAlive{std::chrono::seconds(socket_option(fd, IPPROTO_TCP, TCP_KEEPIDLE)),
                     std::chrono::seconds(socket_option(fd, IPPROTO_TCP, TCP_KEEPINTVL)),
                     socket_option(fd, IPPROTO_TCP, TCP_KEEPCNT)};
}

// True only when no I/O has failed, a request was sent, its body was fully read, and the parsed
// response allows keep-alive; only then can another send() follow on this connection.
bool HttpConnection::reusable() const {
    const Impl& s = *impl_;
    return !s.broken && s.parser && s.parser->is_done() && s.parser->keep_alive();
}

} // namespace merovan::kube
