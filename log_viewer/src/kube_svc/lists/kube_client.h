#pragma once
// Building a Kubernetes API client for a kubeconfig context, on the runtime.

#include "platform/base/result.h"
#include "platform/kube/client.h"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace merovan {

// Reads the user's kubeconfig anew and builds a client for `context` (no
// cluster or user override); the error value carries the client layer's
// text. Nothing is cached and nothing is logged here.
boost::asio::awaitable<Result<kube::Client>> get_kube_client(std::string context);

} // namespace merovan
