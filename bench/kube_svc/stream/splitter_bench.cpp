// Bytes per second of the line splitter (split, decode, one copy per line)
// over realistic log bodies read in 64 KiB pieces, as a stream task reads
// them.

#include "kube_svc/stream/line_splitter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// About 16 MiB of timestamped lines of 60 to 300 bytes, one in `non_ascii`
// with a multi-byte character (0: none).
std::string make_body(int non_ascii) {
    // A fixed seed gives every run the same sequence of random choices.
    std::mt19937 rng(42);
    const std::vector<std::string> levels{"INFO", "DEBUG", "WARN", "ERROR"};
    const std::vector<std::string> words{
        "request", "handled", "upstream", "cache", "miss",           "user", "session",
        "timeout", "retry",   "ok",       "GET",   "/api/v1/orders", "200",  "latency_ms=12"};
    std::string body;
    // The loop stops at the first line that reaches 16 MiB. Reserving 17 MiB leaves room for that
    // last line, so the body is never reallocated.
    body.reserve(17 << 20);
    for (int i = 0; body.size() < (16u << 20); ++i) {
        body += "2024-05-01T10:41:";
        // Seconds run from 10 to 59. The fraction (100000000 + i % 900000000) always has nine
        // digits.
        body += std::to_string(10 + i % 50);
        body += ".";
        body += std::to_string(100000000 + i % 900000000);
        body += "Z ";
        body += levels[rng() % levels.size()];
        body += " [worker-" + std::to_string(rng() % 16) + "] ";
        // The 60 to 299 bytes count only the words after the prefix. Whole words are appended, so
        // a line can overshoot by one word and its space.
        const auto length = 60 + rng() % 240;
        const auto before = body.size();
        while (body.size() - before < length) {
            body += words[rng() % words.size()];
            body += ' ';
        }
        // Starting at i = 0, every non_ascii-th line gets a fixed run of bytes above 0x7F.
        if (non_ascii > 0 && i % non_ascii == 0) {
            body += "caf\xc3\xa9 \xe2\x82\xac";
        }
        body += '\n';
    }
    return body;
}

void run(benchmark::State& state, const std::string& body, std::size_t batch) {
    std::vector<std::string> lines;
    lines.reserve(batch);
    std::size_t count = 0;
    for (auto _ : state) {
        // A fresh splitter per iteration, so nothing buffered carries over from the previous pass.
        merovan::LineSplitter splitter;
        for (std::size_t at = 0; at < body.size();) {
            auto room = splitter.prepare();
            // Each piece is at most 64 KiB and at most what prepare() offers; the final piece
            // holds only the rest of the body.
            const std::size_t n = std::min<std::size_t>({room.size(), 64 * 1024, body.size() - at});
            std::memcpy(room.data(), body.data() + at, n);
            splitter.commit(n);
            at += n;
            // Every line next_line yields is drained before the next piece is copied in.
            while (auto line = splitter.next_line()) {
                ++count;
                lines.push_back(std::move(*line));
                // With batch 1 each line is freed at once; with 5000, up to 5000 lines stay alive,
                // as a consumer's batch would.
                if (lines.size() >= batch) {
                    lines.clear(); // the consumer frees its batch
                }
            }
        }
        benchmark::DoNotOptimize(lines.data());
        lines.clear();
    }
    // count accumulates over all iterations, so kIsRate turns it into lines per second of the
    // whole run.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    state.counters["lines"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
}

void BM_SplitAscii(benchmark::State& state) {
    static const std::string body = make_body(0);
    run(state, body, static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(BM_SplitAscii)->Arg(1)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_SplitSomeUtf8(benchmark::State& state) {
    static const std::string body = make_body(10);
    run(state, body, static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(BM_SplitSomeUtf8)->Arg(1)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_SplitInvalidUtf8(benchmark::State& state) {
    static const std::string body = [] {
        std::string b = make_body(0);
        // 0xFF can never appear in valid UTF-8. Newlines are skipped, so the lines stay those of
        // make_body(0).
        for (std::size_t i = 100; i < b.size(); i += 1000) {
            if (b[i] != '\n') {
                b[i] = '\xff';
            }
        }
        return b;
    }();
    run(state, body, 5000);
}
BENCHMARK(BM_SplitInvalidUtf8)->Unit(benchmark::kMillisecond);

} // namespace
