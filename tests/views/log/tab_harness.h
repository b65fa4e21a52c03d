#pragma once
// A log tab drawn in real headless ImGui frames over a FedStore (real line
// worker and search service, no cluster), with helpers to reach its floating
// windows: the findings windows and "Log Details".

#include "tests/support/fed_store.h"
#include "views/log/log_view.h"

#include "platform/gui/testing/headless_frame.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace merovan::test {

class TabHarness {
public:
    explicit TabHarness(std::vector<SearchPtr> searches = {}, ImVec2 display = ImVec2(1280, 800))
        : h(display), fed(std::move(searches)) {
        view->attach(fed.source());
    }

    std::unique_ptr<LogView> make_view() {
        const std::uint64_t number = ctx.next_id();
        return std::make_unique<LogView>(number, ctx.subscribe_updates(), [this] { return now; });
    }

    // The tab filling the display; `extra` draws after it.
    void draw() {
        gui::test::draw_filling_display("tab", [&] { view->show(ctx); });
        if (extra) {
            extra();
        }
    }
    void frame() {
        h.frame([&] { draw(); });
    }
    void settle() {
        h.settle([&] { draw(); });
    }
    // What the UI queued reaches the worker, then two frames show the result.
    void pump() {
        fed.pump();
        frame();
        frame();
    }

    void click_at(ImVec2 pos, int button = 0) {
        h.click(pos, button);
        settle();
    }
    // Clicks the last run drawn with exactly this text (the topmost window's).
    void click(std::string_view text, int button = 0) {
        const gui::test::DrawnText* t = last_text(text);
        ASSERT_TRUE(t) << text << " not drawn in\n" << h.all_text();
        click_at(t->center(), button);
    }
    // The last run drawn with exactly `text`, or null.
    const gui::test::DrawnText* last_text(std::string_view text) const {
        const gui::test::DrawnText* found = nullptr;
        for (const gui::test::DrawnText& t : h.texts()) {
            if (t.text == text) {
                found = &t;
            }
        }
        return found;
    }
    // Runs drawn inside a window's rectangle after its first run (the window
    // lies above the tab, so its runs come later in the draw data).
    std::vector<std::string> texts_in(const ImGuiWindow* window) const {
        std::vector<std::string> found;
        if (window == nullptr) {
            return found;
        }
        const ImRect area(window->Pos,
                          ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y));
        bool inside = false;
        for (const gui::test::DrawnText& t : h.texts()) {
            if (!inside && t.text.find(window_title(window)) == 0 && area.Contains(t.center())) {
                inside = true; // the title bar starts the window's runs
            }
            if (inside && area.Contains(t.center())) {
                found.push_back(t.text);
            }
        }
        return found;
    }
    // The title as the window was made (ImGui keeps the first name), as
    // drawn: without the carriage returns that keep its "#"s in view.
    static std::string window_title(const ImGuiWindow* window) {
        const std::string_view name = window->Name;
        std::string title(name.substr(0, name.find("###")));
        std::erase(title, '\r');
        return title;
    }
    // The text drawn in a window's title bar in the last frame.
    std::string drawn_title(const ImGuiWindow* window) const {
        const ImRect bar = window->TitleBarRect();
        std::string title;
        for (const gui::test::DrawnText& t : h.texts()) {
            if (bar.Contains(t.center())) {
                title = t.text;
            }
        }
        return title;
    }
    // The last run that begins with `text` (a label and the text drawn right
    // of it on the same line make one run), or null.
    const gui::test::DrawnText* last_starting(std::string_view text) const {
        const gui::test::DrawnText* found = nullptr;
        for (const gui::test::DrawnText& t : h.texts()) {
            if (t.text.starts_with(text)) {
                found = &t;
            }
        }
        return found;
    }
    // Where the field right of a label starts to take clicks.
    ImVec2 field_after(std::string_view label) const {
        const gui::test::DrawnText* t = last_starting(label);
        if (t == nullptr) {
            ADD_FAILURE() << label << " not drawn in\n" << h.all_text();
            return ImVec2(-1, -1);
        }
        const float width = ImGui::CalcTextSize(label.data(), label.data() + label.size()).x;
        return ImVec2(t->min.x + width + 30.0f, t->center().y);
    }
    // Replaces the text of the field right of `label` and presses Enter.
    void edit_field(std::string_view label, std::string_view text) {
        click_at(field_after(label));
        h.key(gui::Key::A, gui::Modifiers::command());
        h.key(gui::Key::Delete);
        h.type(text);
        h.key(gui::Key::Enter);
        settle();
    }

    // The findings window of a search (null while it has none).
    ImGuiWindow* findings_window(const Search& search) const {
        ImGuiWindow* w = ImGui::FindWindowByName(("###" + WndState::for_search(search).id).c_str());
        return w != nullptr && w->Active ? w : nullptr;
    }
    // The "Log Details" window of a tab (null while it is not drawn).
    static ImGuiWindow* details_window(const LogView& tab) {
        ImGuiWindow* w = ImGui::FindWindowByName(("###" + tab.detail.window_id).c_str());
        return w != nullptr && w->Active ? w : nullptr;
    }

    std::vector<SearchPtr> searches() const {
        const auto state = fed.svc->read();
        return state->searches();
    }

    gui::test::HeadlessFrame h;
    AppCtx ctx{SharedConfig{default_config()}, nullptr};
    MonotonicTime now = MonotonicTime{} + std::chrono::seconds(100);
    FedStore fed;
    std::unique_ptr<LogView> view = make_view();
    std::function<void()> extra;
};

} // namespace merovan::test
