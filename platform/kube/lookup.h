#pragma once
// Host name lookups that a caller can give up on: the system's resolver
// (getaddrinfo) cannot be cancelled, and a lookup can hang for longer than a
// request may take, so it runs on a thread of its own and the caller waits
// only until its deadline.

#include "platform/base/result.h"
#include "platform/kube/https_get.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace merovan::kube {

// The addresses of `host` from the system's resolver (numeric IPs, in its order).
Result<std::vector<std::string>> system_lookup(const std::string& host);

// Runs `lookup` for `host` on a thread of its own and waits for its answer
// until `deadline`: nothing when the deadline comes first. The thread is not
// waited for after that; it ends when the lookup returns (or with the process).
std::optional<Result<std::vector<std::string>>>
lookup_until(const LookupFn& lookup, const std::string& host,
             std::chrono::steady_clock::time_point deadline);

} // namespace merovan::kube
