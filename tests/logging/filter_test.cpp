/*
 * Table-driven checks that LevelFilter::parse turns a directive string into a filter. Each case
 * counts the notices parse reports for skipped directives and probes admits with level and target
 * pairs. For every admitted probe, max_level must be at least that level's integer value, so the
 * ceiling never sits below something the filter admits.
 */
#include "platform/logging/filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace merovan::logging {
namespace {

struct Probe {
    Level level;
    const char* target;
    bool admitted;
};

// value is the raw directive string, nullopt when the variable is unset; notices is how many
// skipped directives parse must report through its callback.
struct FilterCase {
    const char* name;
    std::optional<std::string> value;
    std::size_t notices;
    std::vector<Probe> probes;
};

class FilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTable, AdmitsWhatTheDirectivesSay) {
    const auto& c = GetParam();
    std::vector<std::string> notices;
    const auto filter =
        LevelFilter::parse(c.value, [&](const std::string& text) { notices.push_back(text); });
    EXPECT_EQ(notices.size(), c.notices);
    for (const auto& p : c.probes) {
        // The streamed level and target only label a failing probe in the test output.
        EXPECT_EQ(filter.admits(p.level, p.target), p.admitted)
            << "level " << static_cast<int>(p.level) << " target " << p.target;
        if (p.admitted) {
            EXPECT_LE(static_cast<int>(p.level), filter.max_level());
        }
    }
}

// One-letter aliases keep each probe table short enough to read as a row.
constexpr auto E = Level::Error;
constexpr auto W = Level::Warn;
constexpr auto I = Level::Info;
constexpr auto D = Level::Debug;
constexpr auto T = Level::Trace;

// Unset, empty, fully unreadable and non-UTF-8 values all fall back to an Error-only default. A
// target directive also covers its "::" children but not a plain string prefix such as kube_svcx,
// and without a plain level other targets get nothing. The longest matching target wins, a bare
// target admits every level, and a later plain level overrides an earlier one. Each unreadable
// directive costs one notice while the readable ones stay in force.
INSTANTIATE_TEST_SUITE_P(
    Directives, FilterTable,
    ::testing::Values(
        FilterCase{"unset",
                   std::nullopt,
                   0,
                   {{E, "merovan", true}, {W, "merovan", false}, {I, "merovan::kube_svc", false}}},
        FilterCase{"empty", "", 0, {{E, "merovan", true}, {I, "merovan", false}}},
        FilterCase{"plain_level_any_case",
                   "InFo",
                   0,
                   {{I, "merovan::kube_svc", true}, {W, "x", true}, {D, "merovan", false}}},
        FilterCase{"off", "off", 0, {{E, "merovan", false}}},
        FilterCase{"target_only_admits_that_target",
                   "merovan::kube_svc=info",
                   0,
                   {{I, "merovan::kube_svc", true},
                    {I, "merovan::kube_svc::stream", true},
                    {D, "merovan::kube_svc", false},
                    {I, "merovan::kube_svcx", false},
                    {I, "merovan", false},
                    {E, "merovan::config", false}}},
        FilterCase{"default_plus_target",
                   "warn,merovan::kube_svc=trace",
                   0,
                   {{T, "merovan::kube_svc", true}, {W, "merovan", true}, {I, "merovan", false}}},
        FilterCase{"longest_target_wins",
                   "merovan=info,merovan::kube_svc=error",
                   0,
                   {{I, "merovan::kube_svc", false},
                    {E, "merovan::kube_svc", true},
                    {I, "merovan::config", true},
                    {I, "merovan", true}}},
        FilterCase{"bare_target_is_every_level",
                   "merovan::async",
                   0,
                   {{T, "merovan::async", true}, {E, "merovan", false}}},
        FilterCase{"later_directive_wins_spaces_trimmed",
                   " info , debug ",
                   0,
                   {{D, "merovan", true}, {T, "merovan", false}}},
        FilterCase{"only_unreadable_directives",
                   "merovan=loud,=info,a b",
                   3,
                   {{E, "merovan", true}, {W, "merovan", false}}},
        FilterCase{"unreadable_skipped_others_kept",
                   "debug,merovan::=info,x=y=z",
                   2,
                   {{D, "merovan", true}, {T, "merovan", false}}},
        FilterCase{
            "not_utf8", std::string{"info\xff"}, 0, {{E, "merovan", true}, {I, "merovan", false}}},
        FilterCase{"empty_directives_ignored", ",,info,", 0, {{I, "merovan", true}}}),
    [](const auto& param_info) { return std::string{param_info.param.name}; });

// The notice for a skipped directive must quote that directive and name the MEROVAN_LOG variable,
// so the text points at what to change.
TEST(LevelFilter, NoticeNamesTheSkippedDirective) {
    std::vector<std::string> notices;
    (void)LevelFilter::parse(std::string{"info,merovan=loud"},
                             [&](const std::string& text) { notices.push_back(text); });
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_NE(notices[0].find("merovan=loud"), std::string::npos);
    EXPECT_NE(notices[0].find("MEROVAN_LOG"), std::string::npos);
}

} // namespace
} // namespace merovan::logging
