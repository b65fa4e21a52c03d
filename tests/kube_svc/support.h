#pragma once
// Helpers of the line worker and search service tests: a tab's store and
// search service around a real work queue, and lines in the stream's format.

#include "config/config.h"
#include "kube_svc/search/search_svc.h"
#include "kube_svc/store/log_store.h"
#include "kube_svc/worker/line_worker.h"
#include "kube_svc/worker/worker_msg.h"
#include "platform/async/bounded_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace merovan::test {

// A search with a fresh id over `pattern` (which must compile).
inline SearchPtr make_search(std::string_view pattern, std::string name = "s") {
    auto query = compile_query(pattern);
    EXPECT_TRUE(query.ok()) << pattern;
    return std::make_shared<Search>(new_uuid(), std::move(query).value(), std::move(name),
                                    Rgba{1, 2, 3, 255}, SEARCH_ICON);
}

// The store, the search service and the queue of one tab.
struct Tab {
    explicit Tab(std::vector<SearchPtr> searches = {}) {
        auto [tx, rx] = async::make_bounded_queue<WorkerMsg>(WORK_QUEUE_CAPACITY);
        sender.emplace(std::move(tx));
        receiver.emplace(std::move(rx));
        store = std::make_shared<LogStore>();
        svc = std::make_shared<SearchSvc>(std::move(searches), WorkSender{*sender});
    }

    std::optional<WorkQueueSender> sender;
    std::optional<WorkQueueReceiver> receiver;
    std::shared_ptr<LogStore> store;
    std::shared_ptr<SearchSvc> svc;
};

// "2024-05-01T10:MM:SS.NNNNNNNNNZ text": a stream line at second `second`
// (0..3599 after 10:00) plus `nanos`.
inline std::string stamped(int second, std::string_view text, int nanos = 0) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "2024-05-01T10:%02d:%02d.%09dZ ", second / 60, second % 60,
                  nanos);
    return std::string{buf} + std::string{text};
}

// The nanoseconds since the epoch of stamped(second, ..., nanos).
inline std::int64_t stamped_nanos(int second, int nanos = 0) {
    constexpr std::int64_t base = 1714557600; // 2024-05-01T10:00:00Z
    return (base + second) * 1'000'000'000LL + nanos;
}

inline WorkerMsg line_msg(std::string text, std::string pod = "pod", std::string container = "c") {
    return WorkerMsg{LogLine::make(std::move(pod), std::move(container), std::move(text))};
}

// The messages of the stored lines, in store order.
inline std::vector<std::string> stored_texts(const LogStore& store) {
    std::vector<std::string> out;
    const auto lines = store.read();
    lines.for_range(0, lines.size(),
                    [&](std::size_t, const LogData& l) { out.emplace_back(l.data()); });
    return out;
}

// The messages of a search's results, in list order.
inline std::vector<std::string> result_texts(const SearchSvc& svc, const Search& s) {
    std::vector<std::string> out;
    const auto state = svc.read();
    if (const auto* r = state->results(s)) {
        for (const auto& l : *r) {
            out.emplace_back(l->data());
        }
    }
    return out;
}

} // namespace merovan::test
