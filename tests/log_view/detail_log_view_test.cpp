// The "Log Details" window over a real line store: its text for each
// combination of the prefix checkboxes, the 100 lines from the opened row,
// the window opened from a clicked line, its checkboxes, Escape wherever the
// pointer is, and one window per log tab shown only in its own tab's frames.
#include "detail_log_view.h"
#include "tab_harness.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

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
