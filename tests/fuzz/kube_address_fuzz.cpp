// Feeds arbitrary text to the server and proxy URL parsers of the Kubernetes
// client. Besides crashes and sanitizer reports it checks what an accepted
// address may hold: a host, and with it the authority that goes into the Host
// header, a proxy's CONNECT request and the SOCKS request, and a path prefix
// that goes into the request line, all printable ASCII without spaces; and
// that the address written back as a URL parses to the same address.
#include "platform/kube/address.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using merovan::kube::parse_proxy_url;
using merovan::kube::parse_server_address;

// Whether every byte is printable ASCII other than the space.
bool visible_ascii(std::string_view text) {
    for (const char c : text) {
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

[[noreturn]] void broken(const char* what, std::string_view input, const std::string& detail) {
    std::fprintf(stderr, "%s\ninput: \"%.*s\"\n%s\n", what, static_cast<int>(input.size()),
                 input.data(), detail.c_str());
    std::abort();
}

void check_server(std::string_view text, bool default_tls) {
    const auto address = parse_server_address(text, default_tls);
    if (!address) {
        return;
    }
    if (address->host.empty() || !visible_ascii(address->authority()) ||
        !visible_ascii(address->path_prefix) ||
        (!address->path_prefix.empty() && address->path_prefix.front() != '/')) {
        broken("accepted server address holds more than a host and a path", text, address->url());
    }
    // The scheme is explicit in url(), so the default does not matter.
    const auto again = parse_server_address(address->url(), !default_tls);
    if (!again) {
        broken("a server address does not read back", text, again.error().message);
    }
    if (*again != *address) {
        broken("a server address reads back as another", text,
               address->url() + " / " + again->url());
    }
}

void check_proxy(std::string_view text) {
    const auto proxy = parse_proxy_url(text);
    if (!proxy) {
        return;
    }
    if (proxy->host.empty() || !visible_ascii(proxy->authority())) {
        broken("accepted proxy address holds more than a host", text, proxy->authority());
    }
    const std::string url = proxy->scheme + "://" + proxy->authority();
    const auto again = parse_proxy_url(url);
    if (!again) {
        broken("a proxy address does not read back", text, again.error().message);
    }
    if (again->scheme != proxy->scheme || again->host != proxy->host ||
        again->port != proxy->port || again->host_is_ip != proxy->host_is_ip) {
        broken("a proxy address reads back as another", text, url + " / " + again->authority());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_server(text, false);
    check_server(text, true);
    check_proxy(text);
    return 0;
}
