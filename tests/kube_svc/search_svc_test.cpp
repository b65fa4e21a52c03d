/*
 * Tests SearchSvc through a FedStore tab, whose receiver stands for the queue that the search
 * worker drains. search() compiles the pattern first, then keeps a given id and colour or draws a
 * fresh id and takes the colour for the text from the process-wide COLORS() table, and queues an
 * AddSearch. add_search and stop go into the same queue in call order, and fail or log once the
 * receiver is gone. Removal and minute counts go through the state from write() or from a worker,
 * whose revision lets a reader ask for the lowest minute changed since. MinuteChanges is checked
 * against a full record of changes, and ColorTable for stable, race-free colours.
 */
#include "kube_svc/search/search_svc.h"

#include "platform/logging/log.h"
#include "tests/support/fed_store.h"
#include "util/colors.h"

#include <boost/uuid/uuid_io.hpp>
#include <re2/re2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <variant>

namespace merovan {
namespace {

using test::FedStore;
using test::make_search;

// The search of the one AddSearch queued in the tab.
SearchPtr take_added(FedStore& tab) {
    // Takes up to 10 queued messages; exactly one is expected.
    auto batch = tab.receiver->try_take(10);
    EXPECT_EQ(batch.size(), 1U);
    if (batch.empty()) {
        return nullptr;
    }
    // Null when the message is another alternative, such as Stop.
    const auto* add = std::get_if<AddSearch>(&batch[0]);
    EXPECT_NE(add, nullptr);
    return add ? add->search : nullptr;
}

TEST(SearchSvc, StartsWithTheGivenSearchesAndEmptyResults) {
    const auto a = make_search("a");
    const auto b = make_search("b");
    FedStore tab{{a, b}};
    const auto state = tab.svc->read();
    EXPECT_EQ(state->searches(), (std::vector<SearchPtr>{a, b}));
    ASSERT_NE(state->results(*a), nullptr);
    EXPECT_TRUE(state->results(*a)->empty());
    // Each given search starts with an empty result list but no histogram until a minute is
    // counted.
    EXPECT_EQ(state->histogram(*a), nullptr);
    EXPECT_TRUE(state->minutes().empty());
}

TEST(SearchSvc, SearchBuildsAndSendsANewSearch) {
    FedStore tab;
    // The random uuid makes the text unique, so the shared colour table cannot hold a colour for
    // it from another test.
    const std::string pattern = "(?i)svc-test-colour-" + to_string(new_uuid());
    ASSERT_TRUE(tab.svc->search(std::nullopt, "typed", pattern, std::nullopt).ok());
    const auto first = take_added(tab);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pattern->pattern(), pattern);
    const auto look = first->look();
    EXPECT_EQ(look.name, "typed");
    EXPECT_EQ(look.icon, SEARCH_ICON);
    EXPECT_EQ(look.color.a, 255);
    // With no colour given, the colour is the one the table keeps for the pattern text, fully
    // opaque.
    EXPECT_EQ(COLORS().find(pattern), look.color);

    // The same text again, in another tab: the same colour, a new id.
    FedStore other;
    ASSERT_TRUE(other.svc->search(std::nullopt, "again", pattern, std::nullopt).ok());
    const auto second = take_added(other);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->color(), look.color);
    // A fresh id is drawn for each call without one, even for the same text.
    EXPECT_NE(second->id, first->id);
}

TEST(SearchSvc, GivenIdAndColourAreKeptAndLeaveTheColourTableAlone) {
    FedStore tab;
    const auto id = new_uuid();
    const std::string pattern = "given-colour-" + to_string(new_uuid());
    const Rgba red{255, 0, 0, 255};
    ASSERT_TRUE(tab.svc->search(id, "n", pattern, red).ok());
    const auto s = take_added(tab);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->id, id);
    EXPECT_EQ(s->color(), red);
    // A given colour is used as it is and nothing is recorded for the text.
    EXPECT_EQ(COLORS().find(pattern), std::nullopt);
}

TEST(SearchSvc, APatternThatDoesNotCompileSendsNothing) {
    FedStore tab;
    const std::string pattern = "(unclosed-" + to_string(new_uuid());
    const auto r = tab.svc->search(std::nullopt, "n", pattern, std::nullopt);
    ASSERT_FALSE(r.ok());
    // The error carries the pattern, and a failed compile queues nothing and chooses no colour.
    EXPECT_EQ(r.error().message, "missing ): " + pattern);
    EXPECT_EQ(tab.receiver->len(), 0U);
    EXPECT_EQ(COLORS().find(pattern), std::nullopt);
}

TEST(SearchSvc, WithoutAWorkerSendsFailAndStopIsLogged) {
    FedStore tab;
    tab.receiver.reset(); // the worker has ended (or never started)
    const std::string pattern = "after-stop-" + to_string(new_uuid());
    const auto r = tab.svc->search(std::nullopt, "n", pattern, std::nullopt);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "sending on a closed channel");
    EXPECT_TRUE(COLORS().find(pattern).has_value()); // the colour stays chosen
    // A bad pattern fails on compiling first.
    EXPECT_EQ(tab.svc->search(std::nullopt, "n", "(", std::nullopt).error().message,
              "missing ): (");
    // add_search also fails once the receiver is gone.
    EXPECT_FALSE(tab.svc->add_search(make_search("x")).ok());

    // stop returns nothing, so its failure shows only as one error record caught by this capture.
    logging::LogCapture capture;
    tab.svc->stop();
    EXPECT_EQ(capture.count(logging::Level::Error,
                            "Failed to stop search svc: sending on a closed channel"),
              1U);
}

TEST(SearchSvc, StopAndAddSearchGoIntoTheQueue) {
    FedStore tab;
    const auto s = make_search("x");
    ASSERT_TRUE(tab.svc->add_search(s).ok());
    tab.svc->stop();
    // Both messages arrive in call order: the AddSearch, then Stop.
    auto batch = tab.receiver->try_take(10);
    ASSERT_EQ(batch.size(), 2U);
    EXPECT_EQ(std::get<AddSearch>(batch[0]).search, s);
    EXPECT_TRUE(std::holds_alternative<Stop>(batch[1]));
}

TEST(SearchSvc, RemoveTakesOutTheFirstSearchWithTheIdAndItsEntries) {
    const auto a = make_search("a");
    // Same id and pattern as a, but a separate object placed after b.
    const auto twin = std::make_shared<Search>(a->id, a->pattern, "twin", Rgba{}, SEARCH_ICON);
    const auto b = make_search("b");
    FedStore tab{{a, b, twin}};
    const SearchSvc::Worker worker = tab.svc->worker();
    {
        auto state = worker.write();
        // minute_count gives a reference to the count of a search for a minute, so it can be
        // assigned.
        state->minute_count(a, 60) = 2;
        state->minute_count(b, 60) = 1;
        state->add_minute(60);
    }
    // Removing through the twin object removes the first element with the id.
    tab.svc->write()->remove_search(*twin);
    {
        const auto state = tab.svc->read();
        EXPECT_EQ(state->searches(), (std::vector<SearchPtr>{b, twin}));
        EXPECT_EQ(state->results(*a), nullptr);
        EXPECT_EQ(state->histogram(*a), nullptr);
        ASSERT_NE(state->histogram(*b), nullptr);
        // Minute 60 stays listed, since b still has a count there.
        EXPECT_EQ(state->minutes().size(), 1U);
    }
    // A search that is not there changes nothing.
    const auto stranger = make_search("z");
    // The generation shows that removing an absent search wrote nothing.
    const auto before = worker.read()->generation();
    tab.svc->write()->remove_search(*stranger);
    EXPECT_EQ(worker.read()->generation(), before);
    EXPECT_EQ(tab.svc->read()->searches().size(), 2U);
}

TEST(SearchSvc, TellsTheLowestMinuteChangedSinceARevision) {
    const auto a = make_search("a");
    FedStore tab{{a}};
    const SearchSvc::Worker worker = tab.svc->worker();
    auto state = worker.write();
    // The revision grows with each change, and lowest_change_since reports the lowest minute
    // changed after a given revision.
    const std::uint64_t start = state->revision();
    EXPECT_EQ(state->lowest_change_since(start), std::nullopt);

    state->add_minute(600);
    state->minute_count(a, 600) = 1;
    const std::uint64_t after_600 = state->revision();
    EXPECT_GT(after_600, start);
    EXPECT_EQ(state->lowest_change_since(start), 600);
    EXPECT_EQ(state->lowest_change_since(after_600), std::nullopt);

    // An earlier minute later on, then the newest again: a reader from the
    // start or from after 600 has to redo from 120.
    state->add_minute(120);
    // This count at 660 is noted before 660 is added as a minute, yet the lowest since start stays
    // 120.
    ++state->minute_count(a, 660);
    EXPECT_EQ(state->lowest_change_since(start), 120);
    EXPECT_EQ(state->lowest_change_since(after_600), 120);
    const std::uint64_t after_120 = state->revision();
    state->add_minute(660);
    EXPECT_EQ(state->lowest_change_since(after_120), 660);
    // A minute already there changes nothing.
    const std::uint64_t before = state->revision();
    state->add_minute(660);
    EXPECT_EQ(state->revision(), before);
    EXPECT_EQ(state->lowest_change_since(before), std::nullopt);

    // Replaced or removed counts may have changed anywhere.
    state->set_histogram(a, MinuteCounts{{600, 5}});
    // Replacing a whole histogram cannot name one minute, so EVERY_MINUTE is reported.
    EXPECT_EQ(state->lowest_change_since(before), MinuteChanges::EVERY_MINUTE);
    const std::uint64_t replaced = state->revision();
    state->remove_search(*a);
    EXPECT_EQ(state->lowest_change_since(replaced), MinuteChanges::EVERY_MINUTE);
}

TEST(MinuteChanges, AgreesWithEveryChangeKeptOrTellsEveryMinute) {
    // Random changes, mostly at the newest minutes, against all of them kept.
    std::mt19937 rng(11);
    int exact = 0;
    int every = 0;
    struct Noted {
        std::uint64_t revision;
        std::int64_t minute;
    };
    std::vector<Noted> all;
    MinuteChanges changes;
    std::uint64_t revision = 0;
    std::int64_t newest = 1000;
    for (int step = 0; step < 4000; ++step) {
        revision += 1 + rng() % 3;
        // Usually within 2 of the newest; one step in ten up to 99 back; of the rest, one in five
        // opens a new newest minute.
        std::int64_t minute = newest - static_cast<std::int64_t>(rng() % 3);
        if (rng() % 10 == 0) {
            minute = newest - static_cast<std::int64_t>(rng() % 100);
        } else if (rng() % 5 == 0) {
            minute = ++newest;
        }
        changes.note(revision, minute);
        all.push_back({revision, minute});
        for (int q = 0; q < 5; ++q) {
            // Readers one change behind, a few behind, far behind.
            const std::size_t back = q == 0 ? 1 : rng() % (q < 3 ? 8 : all.size() + 1);
            const std::uint64_t since =
                back >= all.size() ? 0 : all[all.size() - 1 - back].revision;
            std::optional<std::int64_t> lowest;
            for (const Noted& n : all) {
                if (n.revision > since) {
                    lowest = lowest ? std::min(*lowest, n.minute) : n.minute;
                }
            }
            const auto told = changes.lowest_since(since);
            // EVERY_MINUTE is an allowed coarse answer only for readers two or more changes
            // behind; anyone nearer must get the exact lowest minute, or none.
            if (told != MinuteChanges::EVERY_MINUTE || back < 2) {
                ASSERT_EQ(told, lowest) << "step " << step << ", " << back << " behind";
                ++exact;
            } else {
                ++every;
            }
        }
        // A reader up to date is told nothing changed.
        ASSERT_EQ(changes.lowest_since(revision), std::nullopt);
    }
    // Readers far behind were told that anything may have changed.
    EXPECT_GT(every, 100);
    EXPECT_GT(exact, 10000);
}

TEST(Colors, ATextKeepsItsFirstColour) {
    ColorTable table;
    EXPECT_EQ(table.find("a"), std::nullopt);
    // color_for draws a colour on first use and stores it, so later calls and find return the same
    // one.
    const Rgba a = table.color_for("a");
    EXPECT_EQ(a.a, 255);
    EXPECT_EQ(table.color_for("a"), a);
    EXPECT_EQ(table.find("a"), a);
    // Different texts draw their own colours (8 equal draws in a row would be
    // a broken random source).
    int same = 0;
    for (int i = 0; i < 8; ++i) {
        same += table.color_for("t" + std::to_string(i)) == a ? 1 : 0;
    }
    EXPECT_LT(same, 8);
}

TEST(Colors, RacingCallersAllGetTheSameColour) {
    ColorTable table;
    std::vector<Rgba> seen(8);
    {
        // The jthreads join at the end of the block, so every entry of seen is written before it
        // is checked.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&, i] { seen[i] = table.color_for("shared"); });
        }
    }
    for (const auto& c : seen) {
        EXPECT_EQ(c, seen[0]);
    }
    EXPECT_EQ(table.find("shared"), seen[0]);
}

} // namespace
} // namespace merovan
