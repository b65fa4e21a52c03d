#pragma once
// One blocking HTTPS GET over the API client's own connection code: TLS 1.2+
// with the system trust roots and full verification of the server's name, and
// the proxy that HTTPS_PROXY / NO_PROXY choose (loopback never goes through a
// proxy). For work that runs outside the async runtime on a thread of its own:
// the request runs on a private io_context on the calling thread.

#include "platform/base/result.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace merovan::kube {

// Looks a host name up and gives its addresses as numeric IPs; it may block.
using LookupFn = std::function<Result<std::vector<std::string>>(const std::string& host)>;

struct HttpsGetOptions {
    // The whole request: the name's lookup, connecting, the proxy, TLS,
    // headers, body.
    std::chrono::milliseconds limit = std::chrono::seconds(30);
    // A longer body is an error.
    std::size_t max_body = 1024 * 1024;
    // How the dialled host (the proxy's, else the server's) is looked up;
    // the system's resolver when unset.
    LookupFn lookup{};
};

// What came back, whatever the status.
struct HttpsGetResponse {
    unsigned status = 0;
    std::string content_type;
    std::string body;
};

// GETs `target` (path and query) from `server` ("https://host[:port][/prefix]";
// the prefix goes in front of the target). Fails for any other scheme, for
// every lookup, connection, proxy and TLS failure, when the limit passes
// (also during a lookup that hangs) and for a body longer than max_body.
Result<HttpsGetResponse> https_get(std::string_view server, std::string_view target,
                                   const HttpsGetOptions& options = {});

} // namespace merovan::kube
