/*
 * Parses API server and proxy URLs into scheme, host, port and path, and decides which proxy a
 * request to a server goes through. split_url does the work both kinds share on top of Boost.URL:
 * it takes only DNS names or IP literals as hosts and only ports that fit 16 bits, and it keeps
 * credentials out of its error texts. parse_server_address and parse_proxy_url then add each
 * kind's schemes and default ports. bypasses_proxy walks a NO_PROXY list entry by entry, and
 * select_proxy lets a cluster's proxy-url override the environment.
 */
#include "platform/kube/address.h"

#include "platform/base/ascii.h"

#include <boost/url/authority_view.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace merovan::kube {

namespace {

// An IPv4 or IPv6 address as 16 bytes (IPv4 mapped into IPv6).
struct Ip {
    // IPv4 is stored as ::ffff:a.b.c.d so that both families compare byte by byte.
    std::array<unsigned char, 16> bytes{};
    bool v4 = false;
};

std::optional<Ip> parse_ip(std::string_view text) {
    const std::string s(text);
    Ip ip;
    in_addr a4{};
    if (inet_pton(AF_INET, s.c_str(), &a4) == 1) {
        ip.v4 = true;
        ip.bytes[10] = 0xFF;
        ip.bytes[11] = 0xFF;
        std::memcpy(ip.bytes.data() + 12, &a4, 4);
        return ip;
    }
    in6_addr a6{};
    if (inet_pton(AF_INET6, s.c_str(), &a6) == 1) {
        std::memcpy(ip.bytes.data(), &a6, 16);
        ip.v4 = ip.bytes[10] == 0xFF && ip.bytes[11] == 0xFF &&
                std::all_of(ip.bytes.begin(), ip.bytes.begin() + 10, [](auto b) { return b == 0; });
        return ip;
    }
    return std::nullopt;
}

bool is_loopback(const Ip& ip) {
    if (ip.v4) {
        return ip.bytes[12] == 127;
    }
    static constexpr std::array<unsigned char, 16> V6_LOOPBACK{0, 0, 0, 0, 0, 0, 0, 0,
                                                               0, 0, 0, 0, 0, 0, 0, 1};
    return ip.bytes == V6_LOOPBACK;
}

// Whether `ip` lies in the network base/bits (bits counted in the address's own family).
bool in_network(const Ip& ip, const Ip& base, unsigned bits) {
    if (ip.v4 != base.v4) {
        return false;
    }
    const int total = static_cast<int>(base.v4 ? bits + 96 : bits);
    for (int i = 0; i < 16 && i * 8 < total; ++i) {
        const int keep = std::min(8, total - i * 8);
        const auto mask = static_cast<unsigned char>(0xFF << (8 - keep));
        if ((ip.bytes[static_cast<std::size_t>(i)] & mask) !=
            (base.bytes[static_cast<std::size_t>(i)] & mask)) {
            return false;
        }
    }
    return true;
}

// The whole text must be decimal digits: a sign, a space, "" or "70000" give nothing. Also reads
// CIDR bit counts.
std::optional<std::uint16_t> parse_port(std::string_view text) {
    unsigned value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::string bracketed(const std::string& host, bool is_ip) {
    if (is_ip && host.find(':') != std::string::npos) {
        return "[" + host + "]";
    }
    return host;
}

// Whether `name` is a host name the resolver takes, as the Go clients check
// it: labels of letters, digits, '-' and '_' of at most 63 bytes, no label
// that starts or ends with '-', at most 253 bytes besides an optional final dot.
bool is_dns_name(std::string_view name) {
    if (name.ends_with('.')) {
        name.remove_suffix(1);
    }
    if (name.empty() || name.size() > 253) {
        return false;
    }
    std::size_t label = 0;
    char last = '.';
    for (const char c : name) {
        if (c == '.') {
            // An empty label ("a..b") or one ending in '-' ("a-.b") is refused; a leading '-'
            // falls to the else branch because `last` is '.' at a label's start.
            if (last == '.' || last == '-') {
                return false;
            }
            label = 0;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || (c == '-' && last != '.')) {
            if (++label > 63) {
                return false;
            }
        } else {
            return false;
        }
        last = c;
    }
    // The last label must not end in '-' either.
    return last != '-';
}

// The parts of an absolute URL that both address kinds need.
struct UrlParts {
    std::string scheme;
    std::string host;
    bool host_is_ip = false;
    std::optional<std::uint16_t> port;
    std::string path;
    std::string user;
    std::string password;
};

// `text` without the user information ("user:password@") of its authority,
// for error texts.
std::string without_userinfo(std::string_view text) {
    std::string out(text);
    const auto start = out.find("://");
    const auto from = start == std::string::npos ? 0 : start + 3;
    const auto end = out.find_first_of("/?#", from);
    const auto at = out.rfind('@', end == std::string::npos ? out.size() : end);
    if (at != std::string::npos && at >= from) {
        out.erase(from, at + 1 - from);
    }
    return out;
}

Result<UrlParts> split_url(std::string_view text) {
    auto parsed = boost::urls::parse_uri(boost::urls::string_view(text.data(), text.size()));
    if (!parsed) {
        return fail("parse \"" + without_userinfo(text) + "\": " + parsed.error().message());
    }
    const boost::urls::url_view u = *parsed;
    const auto bad_host = [&](std::string_view host) {
        return fail("parse \"" + without_userinfo(text) + "\": host \"" + std::string(host) +
                    "\" is not a DNS name or an IP address");
    };
    // Boost.URL ends the authority where its host or port stops matching and
    // takes the rest for a path without its "/" ("127.0.0.1x:80" is the IPv4
    // host 127.0.0.1 and the path "x:80"). After an authority a path starts
    // with "/": anything else belongs to the host or port as written.
    const std::string_view path = u.encoded_path();
    if (u.has_authority() && !path.empty() && path.front() != '/') {
        if (u.has_port()) {
            // With a port, the stray path is shown as part of the port, up to its first "/".
            return fail("parse \"" + without_userinfo(text) + "\": invalid port \"" +
                        std::string(u.port()) + std::string(path.substr(0, path.find('/'))) + "\"");
        }
        return bad_host(std::string(u.encoded_host()) +
                        std::string(path.substr(0, path.find_first_of(":/"))));
    }
    UrlParts parts;
    parts.scheme = ascii_lower(std::string(u.scheme()));
    // The host, percent-decoded, goes into the Host header, a proxy's
    // CONNECT request and the name the certificate must carry: only a DNS
    // name or an IP literal may (a CR, LF or NUL in it would end a header
    // early or cut the verified name short).
    parts.host = std::string(u.host_address());
    const auto type = u.host_type();
    parts.host_is_ip = type == boost::urls::host_type::ipv4 || type == boost::urls::host_type::ipv6;
    // IP-future literals ("[v1.x]") are neither names nor addresses here and are refused.
    if (type == boost::urls::host_type::ipvfuture) {
        return bad_host(u.encoded_host());
    }
    if (type == boost::urls::host_type::name && !parts.host.empty()) {
        // Written without its percent-encoding the name must read back as
        // itself (not "10.0.0.1p", which reads as 10.0.0.1 and a path);
        // encoded digits ("%31.2.3.4") may still spell an IPv4 address.
        const auto written = boost::urls::parse_authority(parts.host);
        if (!is_dns_name(parts.host) || !written || written->host_address() != parts.host) {
            return bad_host(u.encoded_host());
        }
        // A name whose decoded form spells an IPv4 address is treated as an IP host from here on.
        parts.host_is_ip = written->host_type() == boost::urls::host_type::ipv4;
    }
    if (u.has_port()) {
        parts.port = parse_port(std::string(u.port()));
        if (!parts.port) {
            return fail("parse \"" + without_userinfo(text) + "\": invalid port \"" +
                        std::string(u.port()) + "\"");
        }
    }
    // The path stays percent-encoded as written.
    parts.path = std::string(u.encoded_path());
    if (u.has_userinfo()) {
        parts.user = std::string(u.user());
        parts.password = std::string(u.password());
    }
    return parts;
}

// The upper-case name wins; an empty value counts as unset, so an empty HTTPS_PROXY falls back to
// https_proxy.
std::string getenv_any(const char* upper, const char* lower_name) {
    if (const char* v = std::getenv(upper); v != nullptr && *v != '\0') {
        return v;
    }
    if (const char* v = std::getenv(lower_name); v != nullptr && *v != '\0') {
        return v;
    }
    return {};
}

// Splits "host:port" / "[v6]:port"; without a valid port the port is empty.
std::pair<std::string, std::string> split_host_port(const std::string& entry) {
    // "[::1]:8080" gives ("::1", "8080") and "[::1]" gives ("::1", ""); any other bracketed form
    // is kept whole with no port.
    if (!entry.empty() && entry.front() == '[') {
        const auto close = entry.find(']');
        if (close != std::string::npos && close + 1 < entry.size() && entry[close + 1] == ':') {
            return {entry.substr(1, close - 1), entry.substr(close + 2)};
        }
        if (close == entry.size() - 1) {
            return {entry.substr(1, close - 1), ""};
        }
        return {entry, ""};
    }
    const auto colon = entry.rfind(':');
    // More than one colon without brackets: a bare IPv6 address.
    if (colon == std::string::npos || entry.find(':') != colon) {
        // E.g. "fe80::1" stays whole, with no port.
        return {entry, ""};
    }
    return {entry.substr(0, colon), entry.substr(colon + 1)};
}

std::vector<std::string> split_commas(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Empty pieces are kept: "a,,b" gives "a", "", "b" and "" gives one empty piece; the loop ends
    // once `start` passes the end after the last piece.
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        const auto end = comma == std::string_view::npos ? text.size() : comma;
        out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace

std::string ServerAddress::authority() const {
    // The port is always written, also the scheme's default.
    return bracketed(host, host_is_ip) + ":" + std::to_string(port);
}

std::string ServerAddress::url() const {
    return scheme + "://" + authority() + path_prefix;
}

std::string ProxyAddress::authority() const {
    return bracketed(host, host_is_ip) + ":" + std::to_string(port);
}

Result<ServerAddress> parse_server_address(std::string_view server, bool default_tls) {
    const std::string text(trim_ascii_space(server));
    if (text.empty()) {
        return fail("host must be a URL or a host:port pair");
    }
    std::string candidate = text;
    if (text.find("://") == std::string::npos) {
        candidate = (default_tls ? "https://" : "http://") + text;
    }
    auto parts = split_url(candidate);
    if (!parts) {
        return parts.error();
    }
    if (parts->scheme != "https" && parts->scheme != "http") {
        return fail("unsupported scheme \"" + parts->scheme + "\" in server \"" +
                    without_userinfo(text) + "\": must be https or http");
    }
    if (parts->host.empty()) {
        return fail("host must be a URL or a host:port pair: \"" + without_userinfo(text) + "\"");
    }
    if (!parts->user.empty()) {
        // The error names only scheme and host, so the credentials never show up in it.
        return fail("the server address \"" + parts->scheme + "://" + parts->host +
                    "...\" must not carry user information");
    }
    ServerAddress a;
    a.scheme = parts->scheme;
    a.host = parts->host;
    a.host_is_ip = parts->host_is_ip;
    a.port = parts->port.value_or(a.scheme == "https" ? 443 : 80);
    a.path_prefix = parts->path;
    // Trailing slashes go so that url() and request paths join with one "/": "/api//" becomes
    // "/api" and "/" becomes "".
    while (!a.path_prefix.empty() && a.path_prefix.back() == '/') {
        a.path_prefix.pop_back();
    }
    return a;
}

Result<ProxyAddress> parse_proxy_url(std::string_view url) {
    const std::string text(trim_ascii_space(url));
    std::string candidate = text;
    if (text.find("://") == std::string::npos) {
        candidate = "http://" + text;
    }
    auto parts = split_url(candidate);
    if (!parts) {
        return fail("invalid proxy address: " + parts.error().message);
    }
    // socks5h is folded into socks5, so the rest of the code sees one SOCKS scheme.
    if (parts->scheme == "socks5h") {
        parts->scheme = "socks5";
    }
    if (parts->scheme != "http" && parts->scheme != "https" && parts->scheme != "socks5") {
        return fail("unsupported scheme \"" + parts->scheme + "\", must be http, https, or socks5");
    }
    if (parts->host.empty()) {
        return fail("invalid proxy address: no host");
    }
    ProxyAddress p;
    p.scheme = parts->scheme;
    p.host = parts->host;
    p.host_is_ip = parts->host_is_ip;
    const std::uint16_t default_port =
        p.scheme == "https" ? 443 : (p.scheme == "socks5" ? 1080 : 80);
    p.port = parts->port.value_or(default_port);
    p.username = parts->user;
    p.password = parts->password;
    return p;
}

ProxyEnvironment ProxyEnvironment::from_process() {
    return {getenv_any("HTTPS_PROXY", "https_proxy"), getenv_any("HTTP_PROXY", "http_proxy"),
            getenv_any("NO_PROXY", "no_proxy")};
}

bool bypasses_proxy(std::string_view no_proxy, std::string_view host_in, std::uint16_t port) {
    // localhost and loopback addresses bypass the proxy whatever NO_PROXY holds.
    const std::string host = ascii_lower(trim_ascii_space(host_in));
    const std::optional<Ip> ip = parse_ip(host);
    if (host == "localhost" || (ip && is_loopback(*ip))) {
        return true;
    }
    const std::string port_text = std::to_string(port);
    for (const std::string& raw : split_commas(no_proxy)) {
        const std::string entry = ascii_lower(trim_ascii_space(raw));
        if (entry.empty()) {
            continue;
        }
        if (entry == "*") {
            return true;
        }
        if (const auto slash = entry.find('/'); slash != std::string::npos) {
            // IP/CIDR
            const auto base = parse_ip(entry.substr(0, slash));
            // Entries with a "/" are only ever CIDRs: a bad base, bad bit count or a host name as
            // the server never matches and never falls through to the name checks.
            const auto bits = parse_port(entry.substr(slash + 1));
            if (base && ip && bits && *bits <= (base->v4 ? 32 : 128) &&
                in_network(*ip, *base, *bits)) {
                return true;
            }
            continue;
        }
        auto [entry_host, entry_port] = split_host_port(entry);
        // An entry's port must equal the server's port in decimal: "example.com:6443" skips a
        // server on port 443.
        if (entry_host.empty() || (!entry_port.empty() && entry_port != port_text)) {
            continue;
        }
        if (const auto entry_ip = parse_ip(entry_host)) {
            if (ip && entry_ip->bytes == ip->bytes) {
                return true;
            }
            continue;
        }
        if (ip) {
            continue; // host names never match an IP server
        }
        // "example.com" matches itself and its subdomains; ".example.com" and
        // "*.example.com" only its subdomains.
        if (entry_host.starts_with("*.")) {
            // "*.example.com" becomes ".example.com"; the check above leaves at least "." here, so
            // front() has a character.
            entry_host.erase(0, 1);
        }
        const bool match_host = entry_host.front() != '.';
        const std::string suffix = match_host ? "." + entry_host : entry_host;
        // E.g. "example.com" matches "example.com" and "api.example.com"; ".example.com" matches
        // only "api.example.com".
        if (host.ends_with(suffix) || (match_host && host == entry_host)) {
            return true;
        }
    }
    return false;
}

Result<std::optional<ProxyAddress>> select_proxy(const ServerAddress& server,
                                                 std::string_view cluster_proxy_url,
                                                 const ProxyEnvironment& env) {
    // A non-blank proxy-url is used for every server; NO_PROXY and loopback are not consulted.
    if (!trim_ascii_space(cluster_proxy_url).empty()) {
        auto p = parse_proxy_url(cluster_proxy_url);
        if (!p) {
            return fail("invalid 'proxy-url': " + p.error().message);
        }
        return std::optional<ProxyAddress>(std::move(p).value());
    }
    const bool https = server.scheme == "https";
    // The server's scheme picks the variable: a server on http never uses HTTPS_PROXY.
    const std::string& value = https ? env.https_proxy : env.http_proxy;
    if (value.empty() || bypasses_proxy(env.no_proxy, server.host, server.port)) {
        // An empty optional means a direct connection, which is a success, not an error.
        return std::optional<ProxyAddress>();
    }
    auto p = parse_proxy_url(value);
    if (!p) {
        return fail(std::string("invalid proxy address in ") +
                    (https ? "HTTPS_PROXY" : "HTTP_PROXY") + ": " + p.error().message);
    }
    return std::optional<ProxyAddress>(std::move(p).value());
}

} // namespace merovan::kube
