#include "namespace_list_view_filter.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace merovan
