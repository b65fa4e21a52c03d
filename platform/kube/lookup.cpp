/*
 * Resolves host names to numeric address text and lets a caller cap how long it waits.
 * system_lookup runs getaddrinfo and converts each result with getnameinfo. lookup_until runs the
 * given lookup, or system_lookup when none is given, on a detached thread and waits on a condition
 * variable for the answer or the deadline. The Handover is shared so its mutex and answer stay
 * alive for whichever side ends last.
 */
#include "platform/kube/lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace merovan::kube {

namespace {

struct AddrInfoFree {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

// What the lookup thread hands over; shared, since either side may finish last.
struct Handover {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<Result<std::vector<std::string>>> answer;
};

} // namespace

Result<std::vector<std::string>> system_lookup(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    // No service is asked for, since only addresses are wanted, and only TCP stream results are
    // requested.
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0) {
        // EAI_SYSTEM means the reason is in errno rather than in gai_strerror.
        return fail(rc == EAI_SYSTEM ? std::system_category().message(errno)
                                     : std::string(::gai_strerror(rc)));
    }
    const std::unique_ptr<addrinfo, AddrInfoFree> list(found);
    std::vector<std::string> addresses;
    for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
        char text[NI_MAXHOST];
        // Entries that cannot be turned into text are skipped; only an empty total is an error.
        if (::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0,
                          NI_NUMERICHOST) == 0) {
            addresses.emplace_back(text);
        }
    }
    if (addresses.empty()) {
        return fail("no address");
    }
    return addresses;
}

std::optional<Result<std::vector<std::string>>>
lookup_until(const LookupFn& lookup, const std::string& host,
             std::chrono::steady_clock::time_point deadline) {
    auto handover = std::make_shared<Handover>();
    try {
        // The thread captures its own copies of lookup and host, so it never touches the caller's
        // objects after a timeout.
        std::thread([handover, lookup, host] {
            Result<std::vector<std::string>> answer = lookup ? lookup(host) : system_lookup(host);
            const std::lock_guard lock(handover->mutex);
            handover->answer.emplace(std::move(answer));
            handover->answered.notify_one();
        }).detach();
    } catch (const std::system_error& e) {
        // A thread that cannot start gives a failed result, not nullopt, so the caller reports an
        // error rather than a timeout.
        return Result<std::vector<std::string>>(fail(std::string("lookup: ") + e.what()));
    }
    std::unique_lock lock(handover->mutex);
    // The predicate covers an answer that arrived before the wait began and spurious wakeups. With
    // a deadline already past, the answer is still taken if it is there.
    if (!handover->answered.wait_until(lock, deadline,
                                       [&] { return handover->answer.has_value(); })) {
        return std::nullopt;
    }
    return std::move(*handover->answer);
}

} // namespace merovan::kube
