/*
 * Checks how pod names become log tab titles. pod_title_part splits a name on dashes, keeps all
 * but the last two parts joined by dashes, and appends the last part in parentheses; a name with
 * no dash is both halves ("nginx (nginx)"). log_tab_title joins the parts with " / " in the order
 * given, and an empty list gives "".
 */
#include "main/tab_title.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace merovan {
namespace {

struct TitleCase {
    std::string pod;
    std::string part;
};

void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << '"' << c.pod << '"';
}

class PodTitlePart : public ::testing::TestWithParam<TitleCase> {};

TEST_P(PodTitlePart, KeepsAllButTheLastTwoDashPartsAndShowsTheLastInParentheses) {
    EXPECT_EQ(pod_title_part(GetParam().pod), GetParam().part);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PodTitlePart,
    ::testing::Values(TitleCase{"api-server-66b4d-x2k4q", "api-server (x2k4q)"},
                      TitleCase{"nginx", "nginx (nginx)"}, TitleCase{"web-0", " (0)"},
                      TitleCase{"a--b", "a (b)"},
                      TitleCase{"coredns-5d78c9869d-abcde", "coredns (abcde)"},
                      TitleCase{"-", " ()"}, TitleCase{"", " ()"}, TitleCase{"a-b-c-", "a-b ()"}));

TEST(LogTabTitle, JoinsThePodsPartsInRequestOrder) {
    const std::vector<std::string> pods{"api-server-66b4d-x2k4q", "web-0", "nginx"};
    EXPECT_EQ(log_tab_title(pods), "api-server (x2k4q) /  (0) / nginx (nginx)");
    EXPECT_EQ(log_tab_title(std::vector<std::string>{}), "");
}

} // namespace
} // namespace merovan
