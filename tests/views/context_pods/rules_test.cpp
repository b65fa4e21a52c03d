/*
 * These tests check the rules behind both tabs without drawing anything. For namespaces they cover
 * the All-tick rule and the copying of ticked entries. For pods they cover PodSelection's
 * per-frame bookkeeping and the look of each pod phase. Table replays one frame of the pod tab in
 * a fixed order: begin_frame, the marks for a select-all toggle or a filter change,
 * FilteredRows::update, visit, a row toggle with row_changed, and finally finish_frame. Tests call
 * frame() repeatedly and check the ticks in the list and the copies in selected_pods.
 */
#include "views/context/namespace_list_view_rules.h"
#include "views/pods/pod_list_view_phase.h"
#include "views/pods/pod_list_view_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace merovan {
namespace {

// The All entry comes first, with label "All", an empty name and the all flag; each named entry
// follows unticked, so the i-th name sits at index i + 1.
std::vector<NamespaceData> namespaces(std::initializer_list<const char*> names) {
    std::vector<NamespaceData> list;
    list.push_back(NamespaceData{"All", "", false, true});
    for (const char* name : names) {
        list.push_back(NamespaceData{name, name, false, false});
    }
    return list;
}

std::vector<bool> ticks(const std::vector<NamespaceData>& list) {
    std::vector<bool> out;
    for (const NamespaceData& e : list) {
        out.push_back(e.selected);
    }
    return out;
}

// changed is the index of the entry the user clicked; whether it is the All entry decides which
// way the rule works. For example, {true,false,true,false} with index 2 (named) clears All and
// gives {false,false,true,false}.
TEST(AllTickRule, TickingAllUnticksEveryNamedNamespaceAndNamedUnticksAll) {
    struct Case {
        const char* what;
        std::vector<bool> before; // after the user's click, before the rule
        std::size_t changed;
        std::vector<bool> after;
    };
    const Case cases[] = {
        {"All ticked over three named", {true, true, true, true}, 0, {true, false, false, false}},
        {"All unticked", {false, true, false, true}, 0, {false, false, false, false}},
        {"named ticked while All ticked",
         {true, false, true, false},
         2,
         {false, false, true, false}},
        {"named ticked keeps other named",
         {false, true, true, false},
         2,
         {false, true, true, false}},
        {"named unticked unticks All",
         {true, false, false, false},
         1,
         {false, false, false, false}},
    };
    for (const Case& c : cases) {
        auto list = namespaces({"default", "kube-system", "monitoring"});
        for (std::size_t i = 0; i < list.size(); ++i) {
            list[i].selected = c.before[i];
        }
        // Only the flag of the clicked entry is passed; the rule reads the ticks already in the
        // list.
        apply_all_tick_rule(list, list[c.changed].all);
        EXPECT_EQ(ticks(list), c.after) << c.what;
    }
}

// Returns std::nullopt when nothing is ticked; otherwise copies in list order, so "a" (index 1)
// comes before "c" (index 3) whatever order they were ticked in.
TEST(AllTickRule, TickedCopiesInListOrderOrNothing) {
    auto list = namespaces({"a", "b", "c"});
    EXPECT_FALSE(ticked_namespaces(list).has_value());
    list[3].selected = true;
    list[1].selected = true;
    const auto ticked = ticked_namespaces(list);
    ASSERT_TRUE(ticked.has_value());
    ASSERT_EQ(ticked->size(), 2U);
    EXPECT_EQ((*ticked)[0].name, "a");
    EXPECT_EQ((*ticked)[1].name, "c");
    EXPECT_TRUE((*ticked)[1].selected); // a copy keeps its tick
}

PodData pod(const char* name) {
    PodData p;
    p.name = name;
    p.namespace_ = "default";
    return p;
}

std::vector<PodData> pods(std::initializer_list<const char*> names) {
    std::vector<PodData> list;
    for (const char* name : names) {
        list.push_back(pod(name));
    }
    return list;
}

std::vector<std::string> ticked_names(const std::vector<PodData>& list) {
    std::vector<std::string> out;
    for (const PodData& p : list) {
        if (p.selected) {
            out.push_back(p.name);
        }
    }
    return out;
}

std::vector<std::string> names(const std::optional<std::vector<PodData>>& list) {
    std::vector<std::string> out;
    if (list) {
        for (const PodData& p : *list) {
            out.push_back(p.name);
        }
    }
    return out;
}

using Names = std::vector<std::string>;

// One frame of the pod table as the tab runs it: the marks of the user's
// changes, the visit before the rows, a row's tick, then the end of the frame.
struct Table {
    // generation must be bumped whenever list is replaced, or FilteredRows could keep rows cached
    // for the old list.
    std::vector<PodData> list = pods({"api-1", "api-2", "web-1", "db-1"});
    std::uint64_t generation = 1;
    std::string filter;
    FilteredRows rows;
    PodSelection sel;

    // toggle_row is an index into list; -1 leaves every row alone.
    void frame(bool toggle_all = false, const char* new_filter = nullptr, int toggle_row = -1) {
        sel.begin_frame();
        if (toggle_all) {
            sel.select_all = !sel.select_all;
            sel.select_all_changed();
        }
        if (new_filter != nullptr) {
            filter = new_filter;
            sel.filter_changed();
        }
        rows.update(
            generation, list, [](const PodData& p) { return p.name; }, filter);
        sel.visit(list, rows);
        if (toggle_row >= 0) {
            // The tick flips after visit, as a click inside the drawn row would.
            list[static_cast<std::size_t>(toggle_row)].selected ^= true;
            sel.row_changed();
        }
        // finish_frame decides, from the marks set this frame, whether to copy the ticks into
        // selected_pods.
        sel.finish_frame(&list);
    }
};

TEST(PodSelectionRules, SingleTickMakesTheSelectionManual) {
    Table t;
    t.frame(false, nullptr, 2);
    EXPECT_EQ(ticked_names(t.list), (Names{"web-1"}));
    EXPECT_FALSE(t.sel.select_all);
    EXPECT_TRUE(t.sel.manual_selection);
    EXPECT_EQ(names(t.sel.selected_pods), (Names{"web-1"}));
    t.frame(); // the tick stays in later frames
    EXPECT_EQ(ticked_names(t.list), (Names{"web-1"}));
}

TEST(PodSelectionRules, SelectAllWithAFilterTicksOnlyShownPodsAndNarrowingUnticks) {
    Table t;
    // A filter change with nothing ticked leaves no copies.
    t.frame(false, "API");
    EXPECT_FALSE(t.sel.selected_pods.has_value());
    t.frame(true);
    EXPECT_EQ(ticked_names(t.list), (Names{"api-1", "api-2"}));
    EXPECT_EQ(names(t.sel.selected_pods), (Names{"api-1", "api-2"}));
    // Narrowing under Select all unticks api-1, which is no longer shown.
    t.frame(false, "api-2");
    EXPECT_EQ(ticked_names(t.list), (Names{"api-2"}));
    EXPECT_EQ(names(t.sel.selected_pods), (Names{"api-2"}));
    // Select all is still set, so widening ticks all four shown pods again.
    t.frame(false, ""); // widening: the shown pods follow the box again
    EXPECT_EQ(ticked_names(t.list), (Names{"api-1", "api-2", "web-1", "db-1"}));
}

TEST(PodSelectionRules, UntickingOneAfterSelectAllKeepsTheOthersAndClearsTheBox) {
    Table t;
    t.frame(true);
    t.frame(false, nullptr, 1);
    EXPECT_EQ(ticked_names(t.list), (Names{"api-1", "web-1", "db-1"}));
    EXPECT_FALSE(t.sel.select_all);
    EXPECT_TRUE(t.sel.manual_selection);
    EXPECT_EQ(names(t.sel.selected_pods), (Names{"api-1", "web-1", "db-1"}));
    // Toggles the box from false back to true, which ends the manual selection.
    t.frame(true); // the box again: every shown pod follows it
    EXPECT_FALSE(t.sel.manual_selection);
    EXPECT_EQ(ticked_names(t.list).size(), 4U);
}

TEST(PodSelectionRules, ReloadKeepsTheCopiesUntilTheUserChangesSomething) {
    Table t;
    t.frame(false, nullptr, 0);
    // The reload brings a fresh list, and the generation goes up with it.
    t.list = pods({"api-1", "new-1"}); // the reload brings a fresh list
    ++t.generation;
    t.frame();
    EXPECT_TRUE(ticked_names(t.list).empty());
    EXPECT_EQ(names(t.sel.selected_pods), (Names{"api-1"}));
    // A filter change copies the ticks again, and with nothing ticked the result is std::nullopt.
    t.frame(false, "x"); // a filter change copies the (empty) ticks
    EXPECT_FALSE(t.sel.selected_pods.has_value());
}

TEST(PodSelectionRules, NoListGivesNoCopies) {
    PodSelection sel;
    sel.selected_pods = pods({"a"});
    const std::vector<PodData> empty;
    sel.begin_frame();
    // Nothing was marked this frame, so even with a list the copies are left as they are.
    sel.finish_frame(&empty); // nothing changed: the copies stay
    EXPECT_TRUE(sel.selected_pods.has_value());
    sel.begin_frame();
    sel.filter_changed();
    // After a change, a missing list leaves no copies at all.
    sel.finish_frame(nullptr);
    EXPECT_FALSE(sel.selected_pods.has_value());
}

TEST(PodSelectionRules, LoadTakesTheCopiesAndClearsEveryTick) {
    Table t;
    t.frame(true);
    // Unticks db-1 (index 3) after Select all, leaving three ticks.
    t.frame(false, nullptr, 3);
    // take_for_load returns the copies, clears them, the box and every tick in the list, and
    // leaves manual_selection as it was; with no list it returns nothing.
    const auto taken = t.sel.take_for_load(&t.list);
    EXPECT_EQ(names(taken), (Names{"api-1", "api-2", "web-1"}));
    EXPECT_FALSE(t.sel.selected_pods.has_value());
    EXPECT_FALSE(t.sel.select_all);
    EXPECT_TRUE(t.sel.manual_selection); // kept as it was
    EXPECT_TRUE(ticked_names(t.list).empty());
    EXPECT_FALSE(t.sel.take_for_load(nullptr).has_value());
}

TEST(PodPhaseLook, GlyphColourAndTooltipPerPhase) {
    struct Case {
        PodPhase phase;
        const char* glyph;
        std::array<std::uint8_t, 4> color;
        const char* tooltip;
    };
    // Pending, Running and Terminating share the dot glyph and differ only in colour; Undefined
    // and Succeeded are both grey.
    const Case cases[] = {
        {PodPhase::Undefined, "?", {160, 160, 160, 255}, "Undefined"},
        {PodPhase::Pending, "\u23FA", {223, 216, 86, 255}, "Pending"},
        {PodPhase::Running, "\u23FA", {80, 128, 83, 255}, "Running"},
        {PodPhase::Terminating, "\u23FA", {255, 0, 0, 255}, "Terminating"},
        {PodPhase::Succeeded, "\u2714", {160, 160, 160, 255}, "Succeeded"},
    };
    for (const Case& c : cases) {
        const PhaseLook& look = phase_look(c.phase);
        EXPECT_EQ(look.glyph, c.glyph) << c.tooltip;
        EXPECT_EQ(look.color, c.color) << c.tooltip;
        EXPECT_EQ(look.tooltip, c.tooltip);
    }
}

} // namespace
} // namespace merovan
