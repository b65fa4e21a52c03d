/*
 * Generates the benchmark corpus from one seeded random engine. histories() draws each container's
 * times, sorts them, then asks message() for one text per time. Every draw, whether for a time
 * stamp, a shape or a field value, advances that same engine, so any change in the number or order
 * of draws shifts all later lines. in_time_order() and as_histories() flatten the per-container
 * lists into the two arrival orders, and stream_line() puts a timestamp back in front of a
 * message.
 */
#pragma once
// A generated Kubernetes-style log corpus for the benchmarks: 100 containers,
// messages of about 120 bytes in the shapes real services write (access logs,
// JSON records, level=... records, Java-style records and stack traces), a
// few percent of them errors or warnings that the default searches match.
// Deterministic: the same seed gives the same lines.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace merovan::bench {

struct CorpusLine {
    std::uint32_t container; // 0..containers-1
    std::int64_t nanos;      // the line's time
    std::string message;     // without timestamp
};

// "2024-05-01T10:00:00.123456789Z " + message: a line as a stream sends it.
inline std::string stream_line(const CorpusLine& l) {
    // Only the time of day comes from nanos, and the date in the prefix is fixed. For START + 90.5
    // s, secs % 86400 is 36090, which gives 10:01:30, and frac 500000000 prints as .500000000.
    const std::int64_t secs = l.nanos / 1'000'000'000;
    const auto frac = static_cast<long>(l.nanos % 1'000'000'000);
    const std::int64_t day = secs % 86400;
    // The prefix is 31 characters plus the terminator, so 48 bytes hold it.
    char buf[48];
    std::snprintf(buf, sizeof buf, "2024-05-01T%02d:%02d:%02d.%09ldZ ",
                  static_cast<int>(day / 3600), static_cast<int>(day / 60 % 60),
                  static_cast<int>(day % 60), frac);
    return std::string{buf} + l.message;
}

class CorpusGenerator {
public:
    explicit CorpusGenerator(std::uint32_t seed = 42) : rng_(seed) {}

    // One message of roughly 120 bytes.
    std::string message() {
        static constexpr std::array<std::string_view, 8> PATHS{"/api/v1/orders",
                                                               "/api/v1/users/me",
                                                               "/healthz",
                                                               "/metrics",
                                                               "/api/v2/cart/items",
                                                               "/static/app.js",
                                                               "/api/v1/payments/authorize",
                                                               "/login"};
        static constexpr std::array<std::string_view, 6> METHODS{"GET",  "GET", "GET",
                                                                 "POST", "PUT", "DELETE"};
        static constexpr std::array<std::string_view, 6> WORDS{"connection", "request", "upstream",
                                                               "session",    "cache",   "worker"};
        // kind in 0..99 picks the shape by cumulative bounds: per hundred lines, 35 are access
        // logs, 20 JSON, 17 level= records, 16 Java-style records, 6 stack-trace frames, 3
        // E-prefixed and 3 W-prefixed.
        const unsigned kind = pick(100);
        char buf[512];
        if (kind < 35) {
            // C++ leaves the order of argument evaluation unspecified, so which pick() fills which
            // field is up to the compiler. The response size runs 200..40199 and rt runs
            // 0.000..2.999.
            std::snprintf(buf, sizeof buf,
                          "10.%u.%u.%u - - \"%s %s HTTP/1.1\" %u %u \"-\" \"Mozilla/5.0 (X11; "
                          "Linux x86_64)\" rt=%u.%03u",
                          pick(255), pick(255), pick(255), METHODS[pick(6)].data(),
                          PATHS[pick(8)].data(), status(), 200 + pick(40000), pick(3), pick(1000));
        } else if (kind < 55) {
            // One JSON record in ten is at level error, and ts falls within the hour after START's
            // second.
            std::snprintf(buf, sizeof buf,
                          "{\"level\":\"%s\",\"ts\":%u.%06u,\"caller\":\"%s/handler.go:%u\","
                          "\"msg\":\"%s %s\",\"trace_id\":\"%08x%08x\"}",
                          pick(10) == 0 ? "error" : "info", 1714557600 + pick(3600), pick(1000000),
                          WORDS[pick(6)].data(), 10 + pick(400), WORDS[pick(6)].data(),
                          pick(2) ? "handled" : "opened", static_cast<unsigned>(rng_()),
                          static_cast<unsigned>(rng_()));
        } else if (kind < 72) {
            // One record in twelve has level=warn.
            std::snprintf(buf, sizeof buf,
                          "level=%s msg=\"%s %s for tenant %u\" component=%s duration=%ums "
                          "attempt=%u",
                          pick(12) == 0 ? "warn" : "info", WORDS[pick(6)].data(),
                          pick(2) ? "refreshed" : "evicted", pick(5000), WORDS[pick(6)].data(),
                          pick(900), 1 + pick(3));
        } else if (kind < 88) {
            // sev 0 (one in twenty) makes an ERROR line with failure wording, 1 makes a WARN line
            // and the rest are INFO. WARN and INFO are padded to five characters.
            const unsigned sev = pick(20);
            std::snprintf(buf, sizeof buf,
                          "%s [pool-%u-thread-%u] com.example.%s.%sService - %s %s id=%u in %u ms",
                          sev == 0   ? "ERROR"
                          : sev == 1 ? "WARN "
                                     : "INFO ",
                          pick(8), pick(32), WORDS[pick(6)].data(), pick(2) ? "Order" : "Billing",
                          sev == 0 ? "Failed to process" : "Processed",
                          sev == 0 ? "request: error reading body" : "request", pick(100000),
                          pick(2000));
        } else if (kind < 94) {
            // A stack-trace frame, led by a tab and carrying no level word.
            std::snprintf(buf, sizeof buf,
                          "\tat com.example.%s.internal.%sHandler.handle(%sHandler.java:%u) "
                          "~[app.jar:1.4.%u]",
                          WORDS[pick(6)].data(), pick(2) ? "Request" : "Event",
                          pick(2) ? "Request" : "Event", 10 + pick(900), pick(30));
        } else if (kind < 97) {
            // Every line of this shape and the next holds "error" or "warn" as a separate word.
            std::snprintf(buf, sizeof buf,
                          "E0501 10:%02u:%02u.%06u 1 %s.go:%u] sync failed: error syncing pod "
                          "default/app-%x: context deadline exceeded",
                          pick(60), pick(60), pick(1000000), WORDS[pick(6)].data(), pick(500),
                          static_cast<unsigned>(rng_()));
        } else {
            std::snprintf(buf, sizeof buf,
                          "W0501 10:%02u:%02u.%06u 1 reflector.go:%u] watch of *v1.Pod ended with: "
                          "warn too old resource version: %u (%u)",
                          pick(60), pick(60), pick(1000000), pick(500),
                          static_cast<unsigned>(rng_()), static_cast<unsigned>(rng_()));
        }
        return buf;
    }

    // `per_container` lines for each of `containers` containers, each
    // container's lines in time order over the same `span_seconds`.
    std::vector<std::vector<CorpusLine>> histories(std::uint32_t containers,
                                                   std::uint32_t per_container,
                                                   std::int64_t span_seconds = 1800) {
        constexpr std::int64_t START = 1714557600LL * 1'000'000'000; // 2024-05-01T10:00:00Z
        std::vector<std::vector<CorpusLine>> out(containers);
        // Offsets cover [0, span_seconds s), so with the default 1800 every time lies in the half
        // hour from START.
        std::uniform_int_distribution<std::int64_t> when(0, span_seconds * 1'000'000'000 - 1);
        for (std::uint32_t c = 0; c < containers; ++c) {
            // All of a container's times are drawn before any of its messages, and containers are
            // filled in index order.
            std::vector<std::int64_t> times(per_container);
            for (auto& t : times) {
                t = START + when(rng_);
            }
            // Sorting the drawn times is what puts each history in time order; duplicate times are
            // kept.
            std::sort(times.begin(), times.end());
            out[c].reserve(per_container);
            for (const auto t : times) {
                out[c].push_back(CorpusLine{c, t, message()});
            }
        }
        return out;
    }

private:
    // Reduces one engine output modulo n. n must be non-zero, and every call here passes at least
    // 2.
    unsigned pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }
    unsigned status() {
        const unsigned r = pick(100);
        // Out of 100 draws, 85 give 200, 7 give 304, 5 give 404 and 3 give 500.
        return r < 85 ? 200 : r < 92 ? 304 : r < 97 ? 404 : 500;
    }

    // The one engine behind every draw; the default seed is 42.
    std::mt19937 rng_;
};

// The lines of all histories merged in time order (ties by container).
inline std::vector<CorpusLine> in_time_order(const std::vector<std::vector<CorpusLine>>& h) {
    std::vector<CorpusLine> all;
    for (const auto& c : h) {
        all.insert(all.end(), c.begin(), c.end());
    }
    // Concatenating in container order before a stable sort on nanos alone is what breaks ties by
    // container.
    std::stable_sort(all.begin(), all.end(),
                     [](const CorpusLine& a, const CorpusLine& b) { return a.nanos < b.nanos; });
    return all;
}

// The lines as whole histories, one container after the other.
inline std::vector<CorpusLine> as_histories(const std::vector<std::vector<CorpusLine>>& h) {
    // Plain concatenation: containers come in index order, each already sorted, so time order
    // restarts at every container boundary.
    std::vector<CorpusLine> all;
    for (const auto& c : h) {
        all.insert(all.end(), c.begin(), c.end());
    }
    return all;
}

} // namespace merovan::bench
