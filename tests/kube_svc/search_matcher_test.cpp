#include "kube_svc/search_matcher.h"

#include "support.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <random>
#include <string>
#include <vector>

namespace merovan {
namespace {

using testing::make_search;

// Lines made of words that the patterns below care about.
std::vector<std::string> corpus() {
    const std::vector<std::string> words = {"error",
                                            "ERROR",
                                            "Error:",
                                            "fatal",
                                            "failed",
                                            "warn",
                                            "WARN",
                                            "warning",
                                            "ok",
                                            "[error]",
                                            "\"level\":\"error\"",
                                            "timeout",
                                            "x",
                                            "2024-05-01T10:00:00.000000000Z"};
    const std::vector<std::string> seps = {" ", "\t", "", "  ", "\v"};
    std::mt19937 rng{7};
    std::vector<std::string> out;
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        const int n = 1 + static_cast<int>(rng() % 6);
        for (int w = 0; w < n; ++w) {
            line += seps[rng() % seps.size()];
            line += words[rng() % words.size()];
        }
        out.push_back(line);
    }
    return out;
}

TEST(SearchMatcher, SetMatchesExactlyWhatEachPatternAloneMatches) {
    std::vector<SearchPtr> searches = {
        make_search(R"(.*\s((?i)error|fatal|failed(?-i))\s.*)"),
        make_search(R"(.*\s((?i)warn(?-i))\s.*)"),
        make_search("(?i)error"),
        make_search("^error"),
        make_search(R"(\d{4}-\d{2})"),
        make_search("timeout$"),
    };
    const SearchMatcher matcher{searches};
    std::vector<int> hits;
    for (const auto& line : corpus()) {
        matcher.match(line, hits);
        std::vector<int> alone;
        for (std::size_t i = 0; i < searches.size(); ++i) {
            if (RE2::PartialMatch(line, *searches[i]->pattern)) {
                alone.push_back(static_cast<int>(i));
            }
        }
        ASSERT_EQ(hits, alone) << line;
    }
}

TEST(SearchMatcher, PatternsWithOtherOptionsAreMatchedAlone) {
    RE2::Options literal;
    literal.set_literal(true);
    auto dot = std::make_shared<Search>(new_uuid(), std::make_shared<const RE2>("a.c", literal),
                                        "literal", Rgba{}, SEARCH_ICON);
    std::vector<SearchPtr> searches = {make_search("a.c"), dot};
    const SearchMatcher matcher{searches};
    std::vector<int> hits;
    matcher.match("abc", hits);
    EXPECT_EQ(hits, std::vector<int>{0});
    matcher.match("a.c", hits);
    EXPECT_EQ(hits, (std::vector<int>{0, 1}));
}

TEST(SearchMatcher, NoSearchesMatchNothing) {
    const SearchMatcher matcher;
    std::vector<int> hits{42};
    matcher.match("error", hits);
    EXPECT_TRUE(hits.empty());
}

} // namespace
} // namespace merovan
