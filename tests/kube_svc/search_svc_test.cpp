#include "kube_svc/search/search_svc.h"

#include "platform/logging/log.h"
#include "support.h"
#include "util/colors.h"

#include <boost/uuid/uuid_io.hpp>
#include <re2/re2.h>

#include <gtest/gtest.h>

#include <thread>
#include <variant>

namespace merovan {
namespace {

using test::make_search;
using test::Tab;

// The search of the one AddSearch queued in the tab.
SearchPtr take_added(Tab& tab) {
    auto batch = tab.receiver->try_take(10);
    EXPECT_EQ(batch.size(), 1U);
    if (batch.empty()) {
        return nullptr;
    }
    const auto* add = std::get_if<AddSearch>(&batch[0]);
    EXPECT_NE(add, nullptr);
    return add ? add->search : nullptr;
}

TEST(SearchSvc, StartsWithTheGivenSearchesAndEmptyResults) {
    const auto a = make_search("a");
    const auto b = make_search("b");
    Tab tab{{a, b}};
    const auto state = tab.svc->read();
    EXPECT_EQ(state->searches(), (std::vector<SearchPtr>{a, b}));
    ASSERT_NE(state->results(*a), nullptr);
    EXPECT_TRUE(state->results(*a)->empty());
    EXPECT_EQ(state->histogram(*a), nullptr);
    EXPECT_TRUE(state->minutes().empty());
}

TEST(SearchSvc, SearchBuildsAndSendsANewSearch) {
    Tab tab;
    const std::string pattern = "(?i)svc-test-colour-" + to_string(new_uuid());
    ASSERT_TRUE(tab.svc->search(std::nullopt, "typed", pattern, std::nullopt).ok());
    const auto first = take_added(tab);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pattern->pattern(), pattern);
    const auto look = first->look();
    EXPECT_EQ(look.name, "typed");
    EXPECT_EQ(look.icon, SEARCH_ICON);
    EXPECT_EQ(look.color.a, 255);
    EXPECT_EQ(COLORS().find(pattern), look.color);

    // The same text again, in another tab: the same colour, a new id.
    Tab other;
    ASSERT_TRUE(other.svc->search(std::nullopt, "again", pattern, std::nullopt).ok());
    const auto second = take_added(other);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->color(), look.color);
    EXPECT_NE(second->id, first->id);
}

TEST(SearchSvc, GivenIdAndColourAreKeptAndLeaveTheColourTableAlone) {
    Tab tab;
    const auto id = new_uuid();
    const std::string pattern = "given-colour-" + to_string(new_uuid());
    const Rgba red{255, 0, 0, 255};
    ASSERT_TRUE(tab.svc->search(id, "n", pattern, red).ok());
    const auto s = take_added(tab);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->id, id);
    EXPECT_EQ(s->color(), red);
    EXPECT_EQ(COLORS().find(pattern), std::nullopt);
}

TEST(SearchSvc, APatternThatDoesNotCompileSendsNothing) {
    Tab tab;
    const std::string pattern = "(unclosed-" + to_string(new_uuid());
    const auto r = tab.svc->search(std::nullopt, "n", pattern, std::nullopt);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "missing ): " + pattern);
    EXPECT_EQ(tab.receiver->len(), 0U);
    EXPECT_EQ(COLORS().find(pattern), std::nullopt);
}

TEST(SearchSvc, WithoutAWorkerSendsFailAndStopIsLogged) {
    Tab tab;
    tab.receiver.reset(); // the worker has ended (or never started)
    const std::string pattern = "after-stop-" + to_string(new_uuid());
    const auto r = tab.svc->search(std::nullopt, "n", pattern, std::nullopt);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "sending on a closed channel");
    EXPECT_TRUE(COLORS().find(pattern).has_value()); // the colour stays chosen
    // A bad pattern fails on compiling first.
    EXPECT_EQ(tab.svc->search(std::nullopt, "n", "(", std::nullopt).error().message,
              "missing ): (");
    EXPECT_FALSE(tab.svc->add_search(make_search("x")).ok());

    logging::LogCapture capture;
    tab.svc->stop();
    EXPECT_EQ(capture.count(logging::Level::Error,
                            "Failed to stop search svc: sending on a closed channel"),
              1U);
}

TEST(SearchSvc, StopAndAddSearchGoIntoTheQueue) {
    Tab tab;
    const auto s = make_search("x");
    ASSERT_TRUE(tab.svc->add_search(s).ok());
    tab.svc->stop();
    auto batch = tab.receiver->try_take(10);
    ASSERT_EQ(batch.size(), 2U);
    EXPECT_EQ(std::get<AddSearch>(batch[0]).search, s);
    EXPECT_TRUE(std::holds_alternative<Stop>(batch[1]));
}

TEST(SearchSvc, RemoveTakesOutTheFirstSearchWithTheIdAndItsEntries) {
    const auto a = make_search("a");
    const auto twin = std::make_shared<Search>(a->id, a->pattern, "twin", Rgba{}, SEARCH_ICON);
    const auto b = make_search("b");
    Tab tab{{a, b, twin}};
    {
        auto state = tab.svc->write();
        state->histogram_entry(a)[60] = 2;
        state->histogram_entry(b)[60] = 1;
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
        EXPECT_EQ(state->minutes().size(), 1U);
    }
    // A search that is not there changes nothing.
    const auto stranger = make_search("z");
    const auto before = tab.svc->read()->generation();
    tab.svc->write()->remove_search(*stranger);
    EXPECT_EQ(tab.svc->read()->generation(), before);
    EXPECT_EQ(tab.svc->read()->searches().size(), 2U);
}

TEST(Colors, ATextKeepsItsFirstColour) {
    ColorTable table;
    EXPECT_EQ(table.find("a"), std::nullopt);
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
