// The "Log Details" window over a real line store: its text for each
// combination of the prefix checkboxes, the 100 lines from the opened row,
// the window opened from a clicked line, its checkboxes, Escape wherever the
// pointer is, and one window per log tab shown only in its own tab's frames.
#include "tab_harness.h"
#include "views/log/detail_log_view.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

namespace merovan {
namespace {

using gui::Key;
using test::FedStore;
using test::TabHarness;

std::string text_of(FedStore& fed, std::size_t row, bool pod, bool container, bool timestamp) {
    DetailLogView detail;
    detail.row = row;
    detail.show_pod = pod;
    detail.show_container = container;
    detail.show_timestamp = timestamp;
    const auto lines = fed.store->read();
    set_detail_log_data(detail, lines);
    return detail.text.value_or("<none>");
}

TEST(DetailText, EachCombinationOfThePrefixes) {
    FedStore fed;
    // A line without a timestamp first (it sorts before every timed line),
    // then one at 07:08:09.120 and one on a whole second.
    fed.add_lines({"no time here"}, "web-1", "side");
    fed.add_lines({"2024-03-05T07:08:09.120000000Z timed", "2024-03-05T07:08:10.000000000Z whole"},
                  "api-7", "main");
    struct Case {
        bool pod, container, timestamp;
        const char* text;
    };
    const Case cases[] = {
        {false, false, false, "no time here\ntimed\nwhole\n"},
        {true, false, false, "web-1  no time here\napi-7  timed\napi-7  whole\n"},
        {false, true, false, "side  no time here\nmain  timed\nmain  whole\n"},
        {false, false, true,
         " no time here\n2024-03-05 07:08:09.120 UTC  timed\n2024-03-05 07:08:10 UTC  whole\n"},
        {true, true, false, "web-1 side  no time here\napi-7 main  timed\napi-7 main  whole\n"},
        {true, false, true,
         "web-1  no time here\napi-7 2024-03-05 07:08:09.120 UTC  timed\n"
         "api-7 2024-03-05 07:08:10 UTC  whole\n"},
        {false, true, true,
         "side  no time here\nmain 2024-03-05 07:08:09.120 UTC  timed\n"
         "main 2024-03-05 07:08:10 UTC  whole\n"},
        {true, true, true,
         "web-1 side  no time here\napi-7 main 2024-03-05 07:08:09.120 UTC  timed\n"
         "api-7 main 2024-03-05 07:08:10 UTC  whole\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_of(fed, 0, c.pod, c.container, c.timestamp), c.text)
            << c.pod << c.container << c.timestamp;
    }
}

TEST(DetailText, HundredLinesFromTheOpenedRowAndFewerNearTheEnd) {
    FedStore fed;
    fed.add_numbered(250);
    std::string expected;
    for (int i = 10; i < 110; ++i) {
        expected += fmt::format("line {}\n", i);
    }
    EXPECT_EQ(text_of(fed, 10, false, false, false), expected);
    EXPECT_EQ(text_of(fed, 249, false, false, false), "line 249\n");
    EXPECT_EQ(text_of(fed, 250, false, false, false), "") << "beyond the store: nothing";

    // No row: nothing happens.
    DetailLogView none;
    set_detail_log_data(none, fed.store->read());
    EXPECT_FALSE(none.text);
}

TEST(DetailText, ControlCharactersOtherThanTabReadAsTheReplacementCharacter) {
    struct Case {
        std::string message;
        std::string shown;
    };
    const Case cases[] = {
        {std::string("before\0after", 12), "before\uFFFDafter"},
        {std::string("\0\0", 2), "\uFFFD\uFFFD"},
        {"tab\tstays", "tab\tstays"},
        {"bell\a esc\x1B[31m cr\r inside", "bell\uFFFD esc\uFFFD[31m cr\uFFFD inside"},
        // The carriage return of a line written with CR LF is left for ImGui,
        // which draws nothing for it.
        {"crlf\r", "crlf\r"},
        {"\x01\x1F", "\uFFFD\uFFFD"},
        {"del\x7F", "del\uFFFD"},
        {"c1 \u0080 \u0085 \u009F", "c1 \uFFFD \uFFFD \uFFFD"},
        // Their neighbours are printable and stay.
        {"\u00A0 \u00A9 \u00E9 \u2028 ~ \U0001F980", "\u00A0 \u00A9 \u00E9 \u2028 ~ \U0001F980"},
    };
    for (const Case& c : cases) {
        FedStore fed;
        fed.add_lines({"2024-03-05T07:08:09.000000000Z " + c.message});
        ASSERT_EQ(fed.store->read().size(), 1u);
        EXPECT_EQ(text_of(fed, 0, false, false, false), c.shown + "\n") << c.shown;
        // The stored line keeps what it received.
        const auto lines = fed.store->read();
        lines.for_range(
            0, 1, [&](std::size_t, const LogData& line) { EXPECT_EQ(line.data(), c.message); });
    }
}

TEST(DetailText, EveryTabHasItsOwnWindowId) {
    EXPECT_NE(DetailLogView{}.window_id, DetailLogView{}.window_id);
}

class DetailWindowTest : public ::testing::Test {
protected:
    DetailWindowTest() {
        t.fed.add_numbered(20);
        t.view->follow = false;
        t.frame();
        t.frame();
    }
    ImGuiWindow* window() const { return TabHarness::details_window(*t.view); }

    TabHarness t;
};

TEST_F(DetailWindowTest, ClickedLineOpensTheWindowCentredWithTheText) {
    EXPECT_FALSE(window());
    t.click("line 3");
    const ImGuiWindow* w = window();
    ASSERT_TRUE(w) << t.h.all_text();
    EXPECT_EQ(TabHarness::window_title(w), "Log Details");
    EXPECT_FLOAT_EQ(w->Size.x, 1000.0f);
    EXPECT_FLOAT_EQ(w->Size.y, 400.0f);
    EXPECT_NEAR(w->Pos.x + 500.0f, 640.0f, 10.0f);
    EXPECT_NEAR(w->Pos.y + 200.0f, 400.0f, 10.0f);
    EXPECT_EQ(*t.view->detail.text, [] {
        std::string s;
        for (int i = 3; i < 20; ++i) {
            s += fmt::format("line {}\n", i);
        }
        return s;
    }());
    std::string shown;
    for (const std::string& text : t.texts_in(w)) {
        shown += text + "\n";
    }
    for (const char* expected :
         {"Show pod", "Show container", "Show timestamp", "line 3\n", "line 19\n"}) {
        EXPECT_NE(shown.find(expected), std::string::npos) << expected << " in\n" << shown;
    }
}

// The scroll area around the text field of a tab's "Log Details" window.
ImGuiWindow* text_area(const LogView& tab) {
    const ImGuiWindow* details = TabHarness::details_window(tab);
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (details && w->ParentWindow == details && w->Active &&
            std::string_view(w->Name).find("/details_text_") != std::string_view::npos) {
            return w;
        }
    }
    return nullptr;
}

// The last run drawn inside `area` that contains `text`, or null.
const gui::test::DrawnText* run_with(const TabHarness& t, const ImGuiWindow* area,
                                     std::string_view text) {
    const gui::test::DrawnText* found = nullptr;
    for (const gui::test::DrawnText& run : t.h.texts()) {
        if (run.text.find(text) != std::string::npos && area->Rect().Contains(run.center())) {
            found = &run;
        }
    }
    return found;
}

TEST(DetailWindow, ALineWiderThanTheWindowScrollsSidewaysToItsEnd) {
    TabHarness t;
    const std::string wide = "start " + std::string(387, 'x') + " theEND";
    ASSERT_EQ(wide.size(), 400u);
    // The wide line, then more lines than the window shows.
    std::vector<std::string> lines{"2024-03-05T07:08:09.000000000Z " + wide};
    for (int i = 0; i < 120; ++i) {
        lines.push_back(fmt::format("2024-03-05T08:00:{:02}.{:03}000000Z short {}", i / 10, i, i));
    }
    t.fed.add_lines(lines);
    t.view->follow = false;
    t.frame();
    t.frame();
    const gui::test::DrawnText* row = t.last_starting("start x");
    ASSERT_TRUE(row) << t.h.all_text();
    t.click_at(row->center());
    ASSERT_TRUE(t.view->detail.text->starts_with(wide + "\nshort 0\n"));
    t.frame();
    const ImGuiWindow* area = text_area(*t.view);
    ASSERT_TRUE(area) << t.h.all_text();
    EXPECT_GT(area->ScrollMax.x, 0.0f) << "the area scrolls sideways";
    EXPECT_GT(area->ScrollMax.y, 0.0f) << "and down";
    // The field inside is as large as its text: it has nothing to scroll,
    // so the wheel over it moves the area.
    ASSERT_EQ(area->DC.ChildWindows.Size, 1);
    EXPECT_EQ(area->DC.ChildWindows[0]->ScrollMax.x, 0.0f);
    EXPECT_EQ(area->DC.ChildWindows[0]->ScrollMax.y, 0.0f);
    ASSERT_TRUE(run_with(t, area, "start xxx")) << t.h.all_text();
    EXPECT_FALSE(run_with(t, area, "theEND")) << "the end lies beyond the right edge";

    // The wheel sideways over the text reaches the end of the line.
    t.h.move_mouse(run_with(t, area, "short 1")->center());
    t.settle();
    for (int i = 0; i < 20 && area->Scroll.x < area->ScrollMax.x; ++i) {
        t.h.scroll(0.0f, -10.0f);
        t.settle();
    }
    EXPECT_FLOAT_EQ(area->Scroll.x, area->ScrollMax.x);
    const gui::test::DrawnText* end = run_with(t, area, "theEND");
    ASSERT_TRUE(end) << t.h.all_text();
    EXPECT_TRUE(end->text.ends_with("xxx theEND")) << end->text;
    EXPECT_LE(end->max.x, area->InnerRect.Max.x + 1.0f) << "shown whole";
    EXPECT_GE(end->max.x, area->InnerRect.Max.x - 30.0f) << "near the right edge";
    EXPECT_FALSE(run_with(t, area, "start xxx")) << "its start has left the view";

    // Back to the left, and down to the last line.
    for (int i = 0; i < 20 && (area->Scroll.y < area->ScrollMax.y || area->Scroll.x > 0.0f); ++i) {
        t.h.scroll(-10.0f, 10.0f);
        t.settle();
    }
    EXPECT_EQ(area->Scroll.x, 0.0f);
    EXPECT_FLOAT_EQ(area->Scroll.y, area->ScrollMax.y);
    EXPECT_TRUE(run_with(t, area, "short 98")) << t.h.all_text();
}

TEST(DetailWindow, ANulInALineHidesNothingAfterIt) {
    TabHarness t;
    t.fed.add_lines({std::string("2024-03-05T07:08:09.000000000Z before\0after", 43),
                     "2024-03-05T07:08:10.000000000Z second",
                     "2024-03-05T07:08:11.000000000Z third"});
    t.view->follow = false;
    t.frame();
    t.frame();
    const gui::test::DrawnText* first = t.last_starting("before");
    ASSERT_TRUE(first) << t.h.all_text();
    t.click_at(first->center());
    ASSERT_TRUE(TabHarness::details_window(*t.view)) << t.h.all_text();
    ASSERT_TRUE(t.view->detail.text);
    EXPECT_EQ(*t.view->detail.text, "before\uFFFDafter\nsecond\nthird\n");
    std::string shown;
    for (const std::string& text : t.texts_in(TabHarness::details_window(*t.view))) {
        shown += text + "\n";
    }
    for (const char* expected : {"before\uFFFDafter\n", "second\n", "third\n"}) {
        EXPECT_NE(shown.find(expected), std::string::npos) << expected << " in\n" << shown;
    }
}

TEST_F(DetailWindowTest, CheckboxRebuildsTheTextAndKeepsItsStateAfterEscape) {
    t.click("line 3");
    ASSERT_TRUE(window());
    t.click("Show pod");
    EXPECT_TRUE(t.view->detail.show_pod);
    EXPECT_TRUE(t.view->detail.text->starts_with("pod-a  line 3\npod-a  line 4\n"))
        << *t.view->detail.text;

    // Escape with the pointer outside the tab, over no window at all.
    t.h.mouse_leave();
    t.settle();
    t.h.key(Key::Escape);
    t.settle();
    EXPECT_FALSE(t.view->detail.open);
    EXPECT_FALSE(window());

    // Another line opens it again, with the checkbox still on.
    t.click("line 5");
    ASSERT_TRUE(window());
    EXPECT_TRUE(t.view->detail.text->starts_with("pod-a  line 5\n"));
}

TEST_F(DetailWindowTest, EscapeClosesItWithThePointerOverAnotherWindow) {
    t.click("line 3");
    ASSERT_TRUE(window());
    // Another pane's window beside the tab, with the pointer over it.
    auto other = [&] {
        t.draw();
        ImGui::SetNextWindowPos(ImVec2(1100, 600));
        ImGui::SetNextWindowSize(ImVec2(150, 150));
        ImGui::Begin("other pane");
        ImGui::TextUnformatted("elsewhere");
        ImGui::End();
    };
    t.h.frame(other);
    t.h.move_mouse(ImVec2(1170, 680));
    t.h.settle(other);
    t.h.key(Key::Escape);
    t.h.settle(other);
    EXPECT_FALSE(t.view->detail.open);
}

TEST(DetailWindows, TwoTabsEachHaveTheirOwnShownOnlyInTheirOwnFrames) {
    TabHarness t;
    t.fed.add_numbered(20);
    FedStore second_store;
    second_store.add_numbered(20, 100);
    auto second = t.make_view();
    second->attach(second_store.source());
    for (LogView* tab : {t.view.get(), second.get()}) {
        tab->follow = false;
    }

    // Two panes side by side; `show_second` false: its pane shows another tab.
    bool show_second = true;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(640, 800));
        ImGui::Begin("left", nullptr, ImGuiWindowFlags_NoDecoration);
        t.view->show(t.ctx);
        ImGui::End();
        ImGui::SetNextWindowPos(ImVec2(640, 0));
        ImGui::SetNextWindowSize(ImVec2(640, 800));
        ImGui::Begin("right", nullptr, ImGuiWindowFlags_NoDecoration);
        if (show_second) {
            second->show(t.ctx);
        }
        ImGui::End();
    };
    t.h.frames(2, draw);
    auto click = [&](const char* text) {
        const auto* run = t.last_text(text);
        ASSERT_TRUE(run) << text;
        t.h.click(run->center());
        t.h.settle(draw);
    };
    click("line 4");
    click("line 104");
    ImGuiWindow* first_window = TabHarness::details_window(*t.view);
    ImGuiWindow* second_window = TabHarness::details_window(*second);
    ASSERT_TRUE(first_window && second_window);
    EXPECT_NE(first_window, second_window);
    EXPECT_TRUE(t.view->detail.text->starts_with("line 4\n"));
    EXPECT_TRUE(second->detail.text->starts_with("line 104\n"));

    // While the second tab is not drawn, neither is its window, and Escape
    // reaches only the drawn tab's window.
    show_second = false;
    t.h.frame(draw);
    EXPECT_FALSE(TabHarness::details_window(*second));
    t.h.key(Key::Escape);
    t.h.settle(draw);
    EXPECT_FALSE(t.view->detail.open);
    EXPECT_TRUE(second->detail.open);

    show_second = true;
    t.h.frame(draw);
    EXPECT_TRUE(TabHarness::details_window(*second));
}

} // namespace
} // namespace merovan
