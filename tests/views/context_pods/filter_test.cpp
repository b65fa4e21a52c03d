#include "views/list_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace merovan {
namespace {

struct Case {
    const char* name;
    const char* filter;
    bool keeps;
};

TEST(ListFilter, KeepsRowsWhoseLowerCasedNameContainsTheLowerCasedFilter) {
    const Case cases[] = {
        {"kube-system", "", true},
        {"kube-system", "SYS", true}, // a filter typed in capitals
        {"Kube-System", "kube-s", true},
        {"kube-system", "kube-x", false},
        {"", "", true}, // the "All" entry shows only without filter
        {"", "a", false},
        {"ingress", "ingress-nginx", false},
        {"straße", "STRASSE", false}, // lower-casing, not case folding
        {"äpfel", "ÄP", true},        // non-ASCII filters are lower-cased too
        {"kelvin-k", "\u212A", true}, // KELVIN SIGN lower-cases to 'k'
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filter_keeps(c.name, c.filter), c.keeps)
            << '"' << c.name << "\" / \"" << c.filter << '"';
    }
}

TEST(ListFilter, LowerTextLeavesAsciiPunctuationAndDigitsAlone) {
    EXPECT_EQ(lower_text("Pod-42_X.Y"), "pod-42_x.y");
    EXPECT_EQ(lower_text("ÖSTERREICH"), "österreich");
}

std::vector<std::size_t> rows_of(FilteredRows& rows, std::uint64_t generation,
                                 const std::vector<std::string>& list, std::string_view filter) {
    rows.update(
        generation, list, [](const std::string& name) { return name; }, filter);
    return rows.rows();
}

TEST(ListFilter, CachedRowsFollowTheFilterAndTheList) {
    FilteredRows rows;
    const std::vector<std::string> first{"", "default", "Kube-System", "kube-public"};
    using Rows = std::vector<std::size_t>;
    EXPECT_EQ(rows_of(rows, 1, first, ""), (Rows{0, 1, 2, 3}));
    EXPECT_EQ(rows_of(rows, 1, first, "KUBE"), (Rows{2, 3}));
    EXPECT_TRUE(rows.shown(2));
    EXPECT_FALSE(rows.shown(0));
    EXPECT_FALSE(rows.shown(99));
    // A new list under the same filter text is filtered anew, also when it has
    // the same length as the old one.
    const std::vector<std::string> second{"kube-a", "b", "c", "d"};
    EXPECT_EQ(rows_of(rows, 2, second, "KUBE"), (Rows{0}));
    EXPECT_EQ(rows_of(rows, 2, second, ""), (Rows{0, 1, 2, 3}));
    EXPECT_EQ(rows_of(rows, 3, std::vector<std::string>{}, "x"), Rows{});
}

} // namespace
} // namespace merovan
