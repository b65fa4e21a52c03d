/*
 * Checks that SearchMatcher reports, for each line, exactly the indices of the searches whose RE2
 * pattern alone partially matches that line. Seeded random corpora built from chosen words and
 * separators feed expect_exact. expect_exact compares matcher.match against RE2::PartialMatch run
 * per pattern in index order. LiteralPrefilter and KeyFinder are also tested directly: usable() on
 * pattern sets, match() results and refusals, and the bitmask that find() gives against a
 * lowercased substring search. Two more tests show that a pattern compiled with other RE2 options
 * is matched alone, and that a matcher with no searches clears its output.
 */
#include "kube_svc/search/search_matcher.h"

#include "kube_svc/search/literal_prefilter.h"

#include "tests/support/fed_store.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace merovan {
namespace {

using test::make_search;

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
    // The empty separator glues words together, e.g. "x" then "error" gives "xerror", which
    // patterns that need white space around a word must reject; tab and "\v" vary what a \s has to
    // judge.
    const std::vector<std::string> seps = {" ", "\t", "", "  ", "\v"};
    // A fixed seed gives the same 3000 lines each run, so a line printed by a failing assertion
    // can be reproduced.
    std::mt19937 rng{7};
    std::vector<std::string> out;
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        // From 1 to 6 words, each preceded by a separator, so a line may start with white space
        // but never ends with one.
        const int n = 1 + static_cast<int>(rng() % 6);
        for (int w = 0; w < n; ++w) {
            line += seps[rng() % seps.size()];
            line += words[rng() % words.size()];
        }
        out.push_back(line);
    }
    return out;
}

// The matcher against RE2 on each pattern alone.
void expect_exact(const std::vector<SearchPtr>& searches, const std::vector<std::string>& lines) {
    const SearchMatcher matcher{searches};
    // Reused across lines, so match must replace its contents rather than append, or the
    // comparison below fails from the second line on.
    std::vector<int> hits;
    for (const auto& line : lines) {
        matcher.match(line, hits);
        std::vector<int> alone;
        for (std::size_t i = 0; i < searches.size(); ++i) {
            // The reference is each pattern alone, pushed in index order, so hits must list
            // ascending indices with no duplicates.
            if (RE2::PartialMatch(line, *searches[i]->pattern)) {
                alone.push_back(static_cast<int>(i));
            }
        }
        // Streaming the line names the exact input that disagreed.
        ASSERT_EQ(hits, alone) << line;
    }
}

// Lines the literal prefilter leaves alone (not ASCII) go through the set.
TEST(SearchMatcher, SetMatchesExactlyWhatEachPatternAloneMatches) {
    const std::vector<SearchPtr> searches = {
        make_search(R"(.*\s((?i)error|fatal|failed(?-i))\s.*)"),
        make_search(R"(.*\s((?i)warn(?-i))\s.*)"),
        make_search("(?i)error"),
        make_search("^error"),
        make_search(R"(\d{4}-\d{2})"),
        make_search("timeout$"),
    };
    auto lines = corpus();
    for (auto& line : lines) {
        // The non-ASCII bytes make the literal prefilter refuse every line (as the
        // LiteralPrefilter test shows for such input), so only the matcher's other path is checked
        // here.
        line += " caf\xc3\xa9";
    }
    expect_exact(searches, lines);
}

// Lines with case variants, white-space variants, words that share letters
// with the searched ones, and non-ASCII text whose case folding reaches ASCII
// letters (KELVIN SIGN for k, LONG S for s).
std::vector<std::string> tricky_corpus() {
    // Near misses such as "terror", "errors" and "failure" contain searched words, so unanchored
    // literals hit them while \b, \s-bounded or anchored patterns must not.
    const std::vector<std::string> words = {"error",
                                            "ERROR",
                                            "eRRor",
                                            "errors",
                                            "terror",
                                            "fatal",
                                            "FATAL",
                                            "panic",
                                            "timeout",
                                            "time",
                                            "connection refused",
                                            "conn refused",
                                            "kill",
                                            "\xe2\x84\xaaill",
                                            "\xc5\xbftop",
                                            "stop",
                                            "STOP",
                                            "a.c",
                                            "abc",
                                            "123",
                                            "foo.bar",
                                            "foo-bar",
                                            "no such host",
                                            "warn",
                                            "WARNING",
                                            "fail",
                                            "failed",
                                            "failure",
                                            "x",
                                            "\xc3\xa9",
                                            "\xc3\x9f",
                                            "ss",
                                            "k8s",
                                            "K8S"};
    // "\r" and "\n" join the separators: without (?s) a dot does not match a newline, and without
    // multi-line mode ^ and $ match only at the ends of the whole text, so "(?s)no.such", "^error"
    // and "error$" meet both cases.
    const std::vector<std::string> seps = {" ", "\t", "", "\v", "\r", "  ", "\n"};
    std::mt19937 rng{99};
    std::vector<std::string> out;
    for (int i = 0; i < 4000; ++i) {
        std::string line;
        // Short and long lines, so matches fall into whole blocks and tails.
        const int n = 1 + static_cast<int>(rng() % (i % 7 == 0 ? 40 : 6));
        for (int w = 0; w < n; ++w) {
            line += seps[rng() % seps.size()];
            line += words[rng() % words.size()];
        }
        out.push_back(line);
    }
    return out;
}

TEST(SearchMatcher, PrefilteredMatchesEqualEachPatternAlone) {
    // "x*" matches the empty string, so index 21 is expected on every line; the rest mix
    // case-insensitive groups, anchors, optional parts, classes, \b and a literal dot.
    const std::vector<const char*> patterns = {R"(.*\s((?i)error|fatal|failed(?-i))\s.*)",
                                               R"(.*\s((?i)warn(?-i))\s.*)",
                                               "(?i)error",
                                               "ERROR",
                                               "^error",
                                               "error$",
                                               "(?i)fatal|panic",
                                               "time(out)?",
                                               "conn(ection)? refused",
                                               R"(\berror\b)",
                                               "[Ee]rror",
                                               "(?i)k8s",
                                               "(?i)kill",
                                               "(?i)stop",
                                               "a.c",
                                               R"(\d{3})",
                                               "(?i)WARN(ING)?",
                                               "fail(ed|ure)",
                                               R"(foo\.bar)",
                                               "(?s)no.such",
                                               "no such host",
                                               "x*"};
    const auto lines = tricky_corpus();
    std::vector<SearchPtr> all;
    for (const char* p : patterns) {
        all.push_back(make_search(p));
    }
    // All 22 patterns in one matcher first.
    expect_exact(all, lines);
    // Each pattern alone and in pairs: other atom sets, other keys.
    for (std::size_t i = 0; i < all.size(); ++i) {
        expect_exact({all[i]}, lines);
        // The neighbour wraps at the end: pattern 21 is paired with pattern 0.
        expect_exact({all[i], all[(i + 1) % all.size()]}, lines);
    }
    // A pattern with a non-ASCII literal turns the prefilter off for the set.
    expect_exact({all[0], make_search("(?i)stra\xc3\x9f"
                                      "e")},
                 lines);
}

TEST(LiteralPrefilter, FiltersOnlyWhereItIsExact) {
    const RE2 errors{R"(.*\s((?i)error|fatal|failed(?-i))\s.*)"};
    const RE2 digits{R"(\d+)"};
    // The literal is split because a \x escape takes every following hex digit, and 'e' is one.
    const RE2 sharp_s{"(?i)stra\xc3\x9f"
                      "e"};
    // A lone \s-bounded alternation of case-insensitive ASCII words is enough to make the
    // prefilter usable.
    EXPECT_TRUE(LiteralPrefilter({&errors}).usable());
    EXPECT_TRUE(LiteralPrefilter({&errors, &digits}).usable()); // digits always runs
    EXPECT_FALSE(LiteralPrefilter({&digits}).usable());         // nothing to filter on
    // One pattern whose case-insensitive literal is not ASCII makes the whole set unusable, even
    // beside a pattern usable on its own.
    EXPECT_FALSE(LiteralPrefilter({&errors, &sharp_s}).usable());
    const LiteralPrefilter filter{{&errors, &digits}};
    std::vector<int> out;
    ASSERT_TRUE(filter.match("x ERROR y 42", out));
    // "ERROR" between spaces satisfies pattern 0 and "42" satisfies pattern 1, reported in index
    // order.
    EXPECT_EQ(out, (std::vector<int>{0, 1}));
    ASSERT_TRUE(filter.match("no words here", out));
    // True with an empty result: the prefilter's answer is final and no pattern matched.
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(filter.match("x \xe2\x84\xaa y", out)); // not ASCII: left to the caller
}

TEST(KeyFinder, FindsKeysAnywhereIgnoringAsciiCase) {
    // Four keys, one with spaces inside; find sets bit k of its output for key k found anywhere in
    // the text.
    const KeyFinder finder{{"error", "warn", "no such host", "zq"}};
    std::mt19937 rng{5};
    for (int round = 0; round < 3000; ++round) {
        const std::size_t n = rng() % 300;
        std::string text(n, 'a');
        for (auto& c : text) {
            // The uppercase R, O and W mix case into the random text, so pieces of "error" and
            // "warn" appear in mixed case.
            c = "abcdefghijklmnopqrstuvwxyz RORW\t"[rng() % 31];
        }
        // Plant keys at random places, also at both ends and across blocks.
        for (const char* key : {"ErRoR", "WARN", "No Such Host", "zQ"}) {
            const std::size_t len = std::strlen(key);
            if (rng() % 2 == 0 && len <= n) {
                // One time in three a key goes flush against the end; otherwise anywhere from
                // offset 0, and a later key may overwrite an earlier one.
                const std::size_t at = rng() % 3 == 0 ? n - len : rng() % (n - len + 1);
                text.replace(at, len, key);
            }
        }
        std::uint64_t found = 0;
        ASSERT_TRUE(finder.find(text, found));
        std::string lower = text;
        for (auto& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // The expected mask comes from tolower and std::string::find, which agree with ASCII case
        // folding since the text here is all ASCII.
        std::uint64_t expected = 0;
        const char* keys[] = {"error", "warn", "no such host", "zq"};
        for (std::size_t k = 0; k < 4; ++k) {
            if (lower.find(keys[k]) != std::string::npos) {
                expected |= 1ULL << k;
            }
        }
        ASSERT_EQ(found, expected) << text;
    }
    std::uint64_t found = 0;
    EXPECT_FALSE(finder.find("caf\xc3\xa9 error", found));
    // A single non-ASCII byte at offset 200 of a 301-byte text is enough for find to refuse.
    EXPECT_FALSE(finder.find(std::string(200, 'x') + "\xff" + std::string(100, 'y'), found));
    EXPECT_TRUE(finder.find("", found));
    // Empty text is accepted and finds no key.
    EXPECT_EQ(found, 0U);
}

TEST(SearchMatcher, PatternsWithOtherOptionsAreMatchedAlone) {
    RE2::Options literal;
    // With set_literal the dot is an ordinary character, so this "a.c" cannot share a set with the
    // regex "a.c" and must be matched on its own.
    literal.set_literal(true);
    auto dot = std::make_shared<Search>(new_uuid(), std::make_shared<const RE2>("a.c", literal),
                                        "literal", Rgba{}, SEARCH_ICON);
    std::vector<SearchPtr> searches = {make_search("a.c"), dot};
    const SearchMatcher matcher{searches};
    std::vector<int> hits;
    matcher.match("abc", hits);
    EXPECT_EQ(hits, std::vector<int>{0});
    matcher.match("a.c", hits);
    // Only the exact text "a.c" satisfies both: index 0 as a regex, index 1 as a literal.
    EXPECT_EQ(hits, (std::vector<int>{0, 1}));
}

TEST(SearchMatcher, NoSearchesMatchNothing) {
    const SearchMatcher matcher;
    // A stale entry shows that match clears its output even with nothing to match.
    std::vector<int> hits{42};
    matcher.match("error", hits);
    EXPECT_TRUE(hits.empty());
}

} // namespace
} // namespace merovan
