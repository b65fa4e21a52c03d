/*
 * Drives LineWorker::handle_batch directly, with no runtime, on batches built by batch_of, and
 * then checks the store and the service state. The tests cover key order and the fallbacks for
 * lines without a parsed time, a Stop that ends a batch, how an added search takes in the stored
 * lines and then matches new ones, a search added twice, and the removal of a search. Two tests
 * run other threads beside the worker, checking that removals and the UI's reads leave no stale
 * entries and see no half-written data.
 */
#include "kube_svc/worker/line_worker.h"

#include "tests/support/fed_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace merovan {
namespace {

using test::FedStore;
using test::line_msg;
using test::make_search;
using test::result_texts;
using test::stamped;
using test::stamped_nanos;
using test::stored_texts;

// Matches a line where error, fatal or failed, in any case, stands between whitespace characters;
// (?i) and (?-i) switch case-insensitive matching on and off around the three words.
constexpr const char* ERRORS_PATTERN = R"(.*\s((?i)error|fatal|failed(?-i))\s.*)";

// A batch built without an initializer list (whose copies of the variant
// trip a false maybe-uninitialized warning of g++ 12 at -O2).
template <class... M>
std::vector<WorkerMsg> batch_of(M&&... msgs) {
    // Reserves first so that each push_back moves its message in without the vector growing again.
    std::vector<WorkerMsg> batch;
    batch.reserve(sizeof...(msgs));
    (batch.push_back(std::forward<M>(msgs)), ...);
    return batch;
}

TEST(LineWorker, ParsesWithFallbacksAndStoresInKeyOrder) {
    const auto errors = make_search(ERRORS_PATTERN);
    FedStore tab{{errors}};
    LineWorker worker{tab.svc, tab.store};
    // The last key is the worker's, not the pod's: the p1 stack-trace line takes 10:00:10 from
    // p2's line. Four lines end up with key 10:00:10, and since each new one goes behind the equal
    // keys, they keep the order in which they were sent.
    auto batch =
        batch_of(line_msg("before any timestamp: an error here", "p1"), // no key yet
                 line_msg("also early", "p2"),                          // no key yet
                 line_msg(stamped(30, "first error seen"), "p1"),       // key 10:00:30
                 line_msg(stamped(10, "older, from p2"), "p2"),         // key 10:00:10
                 line_msg("  at Stack.trace: error here", "p1"), // takes the last key: 10:00:10
                 line_msg(stamped(10, "same time, other container"), "p3"), // behind the equal keys
                 line_msg("2024-05-01T10:00:40,000000000Z comma error stamp",
                          "p1"), // matches, no parse: key 10:00:10
                 line_msg(stamped(90, "next minute FATAL crash"), "p1"));
    EXPECT_TRUE(worker.handle_batch(batch));

    EXPECT_EQ(stored_texts(*tab.store),
              (std::vector<std::string>{"before any timestamp: an error here", "also early",
                                        "older, from p2", "  at Stack.trace: error here",
                                        "same time, other container",
                                        "2024-05-01T10:00:40,000000000Z comma error stamp",
                                        "first error seen", "next minute FATAL crash"}));
    const auto lines = tab.store->read();
    EXPECT_EQ(lines.at(0).timestamp_nanos(), std::nullopt);
    EXPECT_EQ(lines.at(0).pod(), "p1");
    EXPECT_EQ(lines.at(2).timestamp_nanos(), stamped_nanos(10));
    EXPECT_TRUE(lines.at(2).timestamp().has_value());
    // The stack-trace line carries the last parsed key but no time of its own.
    EXPECT_EQ(lines.at(3).timestamp_nanos(), stamped_nanos(10));
    EXPECT_FALSE(lines.at(3).timestamp().has_value());
    EXPECT_EQ(lines.at(5).timestamp_nanos(), stamped_nanos(10));
    EXPECT_EQ(lines.at(6).timestamp_nanos(), stamped_nanos(30));
    // last_key ends at the time of the last stamped line, 90 seconds.
    EXPECT_EQ(worker.last_key(), stamped_nanos(90));

    // Matches are found on the raw line; unparsed lines are in the results
    // but in no minute.
    EXPECT_EQ(result_texts(*tab.svc, *errors),
              (std::vector<std::string>{"before any timestamp: an error here", "first error seen",
                                        "  at Stack.trace: error here",
                                        "2024-05-01T10:00:40,000000000Z comma error stamp",
                                        "next minute FATAL crash"}));
    const auto state = tab.svc->read();
    // stamped_nanos is in nanoseconds, so dividing by 1'000'000'000 gives seconds; minute keys are
    // such seconds, and minute0 + 60 is the next minute.
    const std::int64_t minute0 = stamped_nanos(0) / 1'000'000'000;
    EXPECT_EQ(state->minutes(), (std::set<std::int64_t>{minute0, minute0 + 60}));
    ASSERT_NE(state->histogram(*errors), nullptr);
    // Only the two matches with a parsed time are counted, key 30 in minute0 and key 90 in the
    // next minute; the three unparsed matches add nothing, even the one that carries key 10:00:10.
    EXPECT_EQ(*state->histogram(*errors), (MinuteCounts{{minute0, 1}, {minute0 + 60, 1}}));
    // Results and store share the lines.
    EXPECT_EQ(state->results(*errors)->back().get(), &lines.at(7));
    EXPECT_EQ(lines.at(7).searches(), std::vector<SearchPtr>{errors});
    EXPECT_TRUE(lines.at(2).searches().empty());
}

// Stop makes handle_batch return false and drops every message after it, lines and searches alike.
TEST(LineWorker, StopEndsTheBatch) {
    const auto s = make_search("x");
    FedStore tab;
    LineWorker worker{tab.svc, tab.store};
    auto batch =
        batch_of(line_msg(stamped(1, "one")), line_msg(stamped(2, "two")), WorkerMsg{Stop{}},
                 line_msg(stamped(3, "three")), WorkerMsg{AddSearch{s}});
    EXPECT_FALSE(worker.handle_batch(batch));
    EXPECT_EQ(stored_texts(*tab.store), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(tab.svc->read()->searches().empty());
}

TEST(LineWorker, TakeInMatchesMessagesAndNewLinesMatchTheRawLine) {
    FedStore tab;
    LineWorker worker{tab.svc, tab.store};
    // The raw line takes the last key, 65, so the store holds older (2), start (5), no match (65)
    // and the raw line.
    auto first =
        batch_of(line_msg(stamped(5, "error at start")), line_msg(stamped(65, "no match")),
                 line_msg("error without timestamp"), line_msg(stamped(2, "error older line")));
    ASSERT_TRUE(worker.handle_batch(first));

    // Anchored at the message's start: stored lines match on their text.
    const auto anchored = make_search("^error");
    // The search comes before the two new lines of the same batch, so both are matched as new
    // lines, on their raw text.
    auto add =
        batch_of(WorkerMsg{AddSearch{anchored}}, line_msg(stamped(70, "error after take-in")),
                 line_msg("error raw, no timestamp"));
    ASSERT_TRUE(worker.handle_batch(add));

    // Store order at take-in, then later matches in arrival order; the new
    // stamped line starts with its timestamp, so "^error" misses it.
    EXPECT_EQ(result_texts(*tab.svc, *anchored),
              (std::vector<std::string>{"error older line", "error at start",
                                        "error without timestamp", "error raw, no timestamp"}));
    {
        const auto state = tab.svc->read();
        EXPECT_EQ(state->searches(), std::vector<SearchPtr>{anchored});
        const std::int64_t minute0 = stamped_nanos(0) / 1'000'000'000;
        // The take-in counts parsed lines only; the new raw line has no time.
        EXPECT_EQ(*state->histogram(*anchored), (MinuteCounts{{minute0, 2}}));
    } // the store's lock comes before the service's
    const auto lines = tab.store->read();
    std::vector<bool> marked;
    // for_range visits positions [0, size) in store order; the index is not needed here.
    lines.for_range(0, lines.size(), [&](std::size_t, const LogData& l) {
        marked.push_back(l.matched_by(*anchored));
    });
    // Store: older (2), start (5), no match (65), no timestamp (the last key,
    // 65), after (70), raw (the last key, 70).
    EXPECT_EQ(marked, (std::vector<bool>{true, true, false, true, false, true}));
}

TEST(LineWorker, ASearchTakenInTwiceStandsTwiceWithOneEntry) {
    FedStore tab;
    LineWorker worker{tab.svc, tab.store};
    const auto s = make_search("hit");
    // "hit two" arrives after both AddSearch messages, so it meets a list that holds s twice.
    auto batch = batch_of(line_msg(stamped(1, "hit one")), WorkerMsg{AddSearch{s}},
                          WorkerMsg{AddSearch{s}}, line_msg(stamped(2, "hit two")));
    ASSERT_TRUE(worker.handle_batch(batch));
    const auto state = tab.svc->read();
    EXPECT_EQ(state->searches(), (std::vector<SearchPtr>{s, s}));
    // The second take-in replaced the list; the new line, matched by both
    // entries of the list, is recorded for each.
    EXPECT_EQ(result_texts(*tab.svc, *s),
              (std::vector<std::string>{"hit one", "hit two", "hit two"}));
    const std::int64_t minute0 = stamped_nanos(0) / 1'000'000'000;
    // One count from the take-in of "hit one" plus two for "hit two" gives 3.
    EXPECT_EQ(*state->histogram(*s), (MinuteCounts{{minute0, 3}}));
}

TEST(LineWorker, ARemovedSearchGetsNoEntriesAndStopsMarkingOnceReleased) {
    auto s = make_search("hit");
    FedStore tab{{s}};
    LineWorker worker{tab.svc, tab.store};
    auto first = batch_of(line_msg(stamped(1, "hit one")));
    ASSERT_TRUE(worker.handle_batch(first));
    EXPECT_EQ(tab.store->read().at(0).searches(), std::vector<SearchPtr>{s});

    tab.svc->write()->remove_search(*s);
    // Built before s is reset, so it can copy the id and pattern; lookups through this copy show
    // that nothing remains under the id.
    const Search same_id{s->id, s->pattern, "same id", Rgba{}, SEARCH_ICON};
    const std::weak_ptr<Search> weak = s;
    s.reset();
    // Only the test held s after remove_search, so the reset frees the Search.
    EXPECT_TRUE(weak.expired()); // the worker holds no strong reference
    auto second = batch_of(line_msg(stamped(2, "hit two")));
    ASSERT_TRUE(worker.handle_batch(second));
    {
        const auto lines = tab.store->read();
        // The old line has lost its mark as well, not only the new line.
        EXPECT_TRUE(lines.at(0).searches().empty());
        EXPECT_TRUE(lines.at(1).searches().empty());
    }
    const auto state = tab.svc->read();
    EXPECT_TRUE(state->searches().empty());
    EXPECT_EQ(state->results(same_id), nullptr);
    EXPECT_EQ(state->histogram(same_id), nullptr);
}

// A removal that races with streaming lines never leaves entries behind.
TEST(LineWorker, RemovalWhileLinesStreamInLeavesNoEntries) {
    // Each round waits 50 microseconds longer before the removal, so it lands at different points
    // among the batches.
    for (int round = 0; round < 20; ++round) {
        const auto s = make_search("hit");
        const auto keep = make_search("line");
        FedStore tab{{s, keep}};
        LineWorker worker{tab.svc, tab.store};
        std::atomic<bool> removed{false};
        std::jthread remover{[&] {
            std::this_thread::sleep_for(std::chrono::microseconds(50 * round));
            tab.svc->write()->remove_search(*s);
            removed = true;
        }};
        int n = 0;
        // Keeps sending until the removal is done and at least 3000 lines have gone in, so some
        // batches always follow it.
        while (!removed || n < 3000) {
            std::vector<WorkerMsg> batch;
            for (int i = 0; i < 100; ++i, ++n) {
                batch.push_back(line_msg(stamped(n % 3600, "hit line " + std::to_string(n))));
            }
            ASSERT_TRUE(worker.handle_batch(batch));
        }
        remover.join();
        const auto state = tab.svc->read();
        EXPECT_EQ(state->searches(), std::vector<SearchPtr>{keep});
        EXPECT_EQ(state->results(*s), nullptr);
        EXPECT_EQ(state->histogram(*s), nullptr);
        // Every line contains "line", so keep matches all of them and its result count equals n,
        // the number of lines sent.
        EXPECT_EQ(state->results(*keep)->size(), static_cast<std::size_t>(n));
    }
}

// The UI's readers run while the worker writes, takes in searches and a
// search is removed (run under ThreadSanitizer).
TEST(LineWorker, ReadersRunBesideTheWorker) {
    const auto errors = make_search(ERRORS_PATTERN);
    FedStore tab{{errors}};
    LineWorker worker{tab.svc, tab.store};
    std::atomic<bool> done{false};
    std::jthread reader{[&] {
        std::size_t seen = 0;
        while (!done) {
            {
                const auto lines = tab.store->read();
                const std::size_t n = lines.size();
                // The store only grows, so its size never drops between passes.
                EXPECT_GE(n, seen);
                seen = n;
                // Visits at most the last 50 lines: from n - 50, or from 0 when n is 50 or less.
                lines.for_range(n > 50 ? n - 50 : 0, n, [&](std::size_t, const LogData& l) {
                    EXPECT_FALSE(l.data().empty());
                    for (const auto& s : l.searches()) {
                        EXPECT_FALSE(s->look().name.empty());
                    }
                });
            }
            const auto state = tab.svc->read();
            for (const auto& s : state->searches()) {
                if (const auto* r = state->results(*s); r && !r->empty()) {
                    EXPECT_FALSE(r->back()->data().empty());
                }
                if (const auto* h = state->histogram(*s)) {
                    for (const auto& [minute, count] : *h) {
                        EXPECT_GT(count, 0);
                    }
                }
            }
        }
    }};
    std::jthread renamer{[&] {
        while (!done) {
            // Rewrites the name and colour without pause, so the reader's look() calls run while
            // these writes happen.
            errors->set_name("Errors");
            errors->set_color(Rgba{255, 0, 0, 255});
        }
    }};
    for (int b = 0; b < 40; ++b) {
        std::vector<WorkerMsg> batch;
        for (int i = 0; i < 300; ++i) {
            // n runs from 0 to 11999; (n * 7) % 3600 sends the keys out of order, and every third
            // line matches ERRORS_PATTERN.
            const int n = b * 300 + i;
            batch.push_back(
                line_msg(stamped((n * 7) % 3600, n % 3 == 0 ? "an error line" : "fine line"),
                         "pod-" + std::to_string(n % 4)));
        }
        // Holds for b = 3, 11, 19, 27 and 35: five added searches.
        if (b % 8 == 3) {
            batch.push_back(WorkerMsg{AddSearch{make_search("line", "lines")}});
        }
        if (b == 20) {
            // Removed on the test thread between two handle_batch calls, while the reader and
            // renamer threads keep running.
            tab.svc->write()->remove_search(*errors);
        }
        ASSERT_TRUE(worker.handle_batch(batch));
    }
    done = true;
    reader.join();
    // 40 batches of 300 lines make 12000.
    EXPECT_EQ(tab.store->read().size(), 12000U);
    // The one initial search is removed and five are added, which leaves 5.
    EXPECT_EQ(tab.svc->read()->searches().size(), 5U);
}

} // namespace
} // namespace merovan
