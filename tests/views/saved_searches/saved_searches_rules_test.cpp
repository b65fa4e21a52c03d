// The rules of the "Saved searches" tab apart from drawing: the name filter,
// deletion by id and the colour the picker edits (the conversion the findings
// windows share).
#include "types/rgba.h"
#include "views/saved_searches/saved_searches_view_rules.h"

#include "types/uuid.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace merovan {
namespace {

SavedSearch named(std::string name) {
    SavedSearch search;
    search.id = new_uuid();
    search.name = std::move(name);
    return search;
}

std::vector<SavedSearch> named_list(const std::vector<std::string>& names) {
    std::vector<SavedSearch> list;
    for (const std::string& name : names) {
        list.push_back(named(name));
    }
    return list;
}

TEST(SavedSearchesFilter, KeepsNamesThatContainTheFilterIgnoringCase) {
    const std::vector<SavedSearch> list =
        named_list({"Errors", "Warnings", "", "ÉCHECS du réseau", "timeouts (err)"});
    struct Case {
        std::string filter;
        std::vector<std::size_t> shown;
    };
    const Case cases[] = {
        {"", {0, 1, 2, 3, 4}}, // an empty filter shows every row, the unnamed one too
        {"err", {0, 4}},       // a substring anywhere in the name
        {"ERR", {0, 4}},       // the filter is lower-cased as well
        {"ors", {0}},          //
        {"warnings!", {}},     // longer than the name
        {"échecs", {3}},       // lower-cased by the Unicode rules
        {"ÉCHECS DU", {3}},    //
        {" (", {4}},           // spaces and brackets are plain text
        {"x", {}},             //
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown_saved_searches(list, c.filter), c.shown) << c.filter;
    }
    EXPECT_TRUE(shown_saved_searches({}, "").empty());
}

TEST(SavedSearchesDeletion, RemovesTheFirstEntryWithTheIdEvenAmongEqualNames) {
    std::vector<SavedSearch> list = named_list({"Same", "Same", "Other"});
    const auto first = list[0].id;
    const auto second = list[1].id;
    const auto other = list[2].id;

    EXPECT_TRUE(remove_saved_search(list, second));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, first);
    EXPECT_EQ(list[1].id, other);

    // An id that is no longer there changes nothing.
    EXPECT_FALSE(remove_saved_search(list, second));
    EXPECT_EQ(list.size(), 2u);

    // Two entries with one id (a hand-edited record): only the first goes.
    list.push_back(list[0]);
    list.back().name = "copy";
    EXPECT_TRUE(remove_saved_search(list, first));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, other);
    EXPECT_EQ(list[1].name, "copy");
}

TEST(SavedSearchesColor, OpaqueColoursRoundTripThroughThePicker) {
    for (const Rgba color : {Rgba{255, 0, 0, 255}, Rgba{207, 111, 57, 255}, Rgba{0, 0, 0, 255},
                             Rgba{1, 254, 128, 255}}) {
        const auto straight = straight_color(color);
        EXPECT_FLOAT_EQ(straight[3], 1.0f);
        EXPECT_EQ(premultiplied_color(straight), color);
    }
}

TEST(SavedSearchesColor, ThePickerWorksOnStraightColoursAndTheRecordKeepsThemPremultiplied) {
    // Half-transparent white is kept as (128, 128, 128, 128) and picked as white.
    const auto straight = straight_color(Rgba{128, 128, 128, 128});
    EXPECT_FLOAT_EQ(straight[0], 1.0f);
    EXPECT_NEAR(straight[3], 128.0f / 255.0f, 1e-6);
    EXPECT_EQ(premultiplied_color({1.0f, 0.5f, 0.0f, 0.5f}), (Rgba{128, 64, 0, 128}));
    EXPECT_EQ(premultiplied_color({0.3f, 0.6f, 0.9f, 0.0f}), (Rgba{0, 0, 0, 0}));
    // Out of range and NaN components are held within 0..1.
    EXPECT_EQ(premultiplied_color({2.0f, -1.0f, std::nanf(""), 1.0f}), (Rgba{255, 0, 0, 255}));
    // Premultiplied colours of every alpha read back as picked.
    for (int a = 1; a < 255; a += 17) {
        const Rgba color{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a / 2), 0,
                         static_cast<std::uint8_t>(a)};
        EXPECT_EQ(premultiplied_color(straight_color(color)), color) << a;
    }
}

TEST(PickerColor, EveryPremultipliedColourComesBackFromThePickerUnchanged) {
    int checked = 0;
    for (int a = 0; a <= 255; ++a) {
        for (int c = 0; c <= a; ++c) {
            const auto byte = [](int v) { return static_cast<std::uint8_t>(v); };
            const Rgba color{byte(c), byte(a - c), byte(c / 2), byte(a)};
            ASSERT_EQ(premultiplied_color(straight_color(color)), color)
                << "r " << c << " g " << a - c << " b " << c / 2 << " a " << a;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 256 * 257 / 2);
}

TEST(PickerColor, EachByteIsTheNearestToTheComponentTimesTheAlphaByte) {
    // Picks that the square and the bars give (not whole bytes); a rounding
    // of the straight component to a byte first gave one apart in each.
    struct Case {
        std::array<float, 4> straight;
        Rgba kept;
    };
    const Case cases[] = {
        {{0.4757381f, 0.0f, 1.0f, 201.0f / 255.0f}, {96, 0, 201, 201}}, // 95.62
        {{0.9110564f, 0.0f, 0.0f, 140.0f / 255.0f}, {128, 0, 0, 140}},  // 127.55
        {{0.0206530f, 0.0f, 0.0f, 122.0f / 255.0f}, {3, 0, 0, 122}},    // 2.52
        {{0.0108562f, 0.0f, 0.0f, 138.0f / 255.0f}, {1, 0, 0, 138}},    // 1.498
        {{0.9815509f, 0.0f, 0.0f, 182.0f / 255.0f}, {179, 0, 0, 182}},  // 178.64
        {{0.4f, 0.25f, 0.75f, 0.3f}, {31, 19, 58, 77}},                 // alpha 76.5
    };
    for (const Case& c : cases) {
        EXPECT_EQ(premultiplied_color(c.straight), c.kept) << c.straight[0];
    }
}

} // namespace
} // namespace merovan
