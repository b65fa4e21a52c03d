// One frame of a log tab, in this order: the wheel and follow, one bus
// message dropped, the "Log Details" window (under the store's read lock), the
// findings windows and their "➕", the keys, the body under one hold of the
// store's read lock (waiting state, or toolbar, timeline or separator, and
// table), then what the toolbar
// recorded, with no lock of the tab held.
#include "views/log/log_view.h"

#include "components/ui_helpers.h"
#include "views/log/timeline_view.h"
#include "views/log/timeline_view_rules.h"

#include "platform/gui/context.h"
#include "platform/gui/input.h"
#include "platform/gui/widgets.h"
#include "platform/logging/log.h"

#include <imgui.h>

#include <utility>

namespace merovan {

namespace {
const logging::Logger log{"merovan::log_view"};
} // namespace

void LogView::attach(LogSource from) {
    findings.search_svc = from.search_svc;
    source = std::move(from);
}

std::size_t LogView::get_row_count() const {
    if (!source) {
        return 0;
    }
    return source->store->read().size();
}

void LogView::show_column(LogColumnSet& hidden, LogColumn column, bool show) {
    if (show) {
        hidden.erase(column);
    } else {
        hidden.insert(column);
    }
}

void LogView::new_search(const SavedSearch& saved) {
    if (!source) {
        return;
    }
    if (auto sent = source->search_svc->add_search(search_from_saved(saved)); !sent) {
        log.error("Failed to add search: {}", sent.error().message);
    }
}

bool LogView::on_close(AppCtx& ctx) {
    ctx.unsubscribe(subscription.id);
    return ctx.open_log_views >= 2;
}

void LogView::show(AppCtx& ctx) {
    const bool pointer_over = ui_contains_pointer();

    // Scrolling the tab with the wheel lets go of the newest line.
    if (pointer_over && ImGui::GetIO().MouseWheel != 0.0f) {
        follow = false;
    }

    // The tab acts on no message; it drains its queue one per frame.
    (void)subscription.poll();

    // The floating windows, drawn before the body so that they lie over it.
    if (source) {
        const auto lines = source->store->read();
        if (!detail.position) {
            detail.position = get_rect_center_pos(DetailLogView::WINDOW_WIDTH);
        }
        show_detail_window(detail, lines);
    }
    findings.show_windows_internal();
    add_to_saved_searches(findings, ctx);
    jump = std::exchange(findings.jump, std::nullopt);

    std::optional<ScrollRequest> target;
    if (pointer_over) {
        handle_keys(target);
    }

    Actions actions;
    // Log tabs that share a pane keep their tables' state apart.
    ImGui::PushID(static_cast<int>(number));
    if (!source) {
        ImGui::TextUnformatted("Please select a pod");
    } else {
        show_body(ctx, target, actions);
    }
    ImGui::PopID();
    focus_search_ = false;
    run_actions(ctx, actions);
}

void LogView::handle_keys(std::optional<ScrollRequest>& target) {
    gui::FrameInput& input = gui::Context::current().input();
    if (input.consume_key(gui::Modifiers::alt_only(), gui::Key::T)) {
        show_timeline = !show_timeline;
    }
    if (input.consume_key(gui::Modifiers::alt_only(), gui::Key::X)) {
        follow = !follow;
    }
    if (input.consume_key(gui::Modifiers::alt_only(), gui::Key::F)) {
        focus_search_ = true;
    }
    const MovementKeys keys{
        .page_down = input.key_pressed(gui::Key::PageDown),
        .page_up = input.key_pressed(gui::Key::PageUp),
        .arrow_down = input.key_pressed(gui::Key::ArrowDown),
        .arrow_up = input.key_pressed(gui::Key::ArrowUp),
    };
    if (!keys.page_down && !keys.page_up && !keys.arrow_down && !keys.arrow_up) {
        return;
    }
    if (const auto row =
            movement_target(keys, first_visible_row, last_visible_row, get_row_count())) {
        follow = false;
        target = ScrollRequest{*row, ScrollMode::Always};
    }
}

void LogView::show_body(AppCtx& ctx, std::optional<ScrollRequest> target, Actions& actions) {
    const auto lines = source->store->read();
    if (lines.size() == 0) {
        if (still_waiting_for_data(created, clock())) {
            gui::centered_spinner();
        } else {
            gui::centered_label("No data.");
        }
        return;
    }

    if (jump && jump->kind == JumpKind::ScrollOnly) {
        follow = false;
    }
    show_toolbar(ctx, actions);

    std::optional<UtcDateTime> timeline_click;
    if (show_timeline) {
        const auto searches = source->search_svc->read();
        timeline_click = timeline_view::show(*searches, timeline_cache);
    } else {
        ImGui::Separator();
    }

    std::optional<std::size_t> details_row;
    if (timeline_click) {
        // The first line of the clicked minute goes to the top; a minute
        // without lines moves nothing (and drops a key's target).
        const auto row = first_row_in_minute(lines, *timeline_click);
        target = row ? std::optional{ScrollRequest{*row, ScrollMode::Always}} : std::nullopt;
        if (row) {
            follow = false;
        }
    } else if (jump) {
        const boost::uuids::uuid id = jump->id;
        const std::optional<std::size_t> found =
            lines.find_first([&](const LogData& line) { return line.id() == id; });
        if (jump->kind == JumpKind::ScrollOnly) {
            target =
                found ? std::optional{ScrollRequest{*found, ScrollMode::IfHidden}} : std::nullopt;
        } else {
            details_row = found;
        }
    }

    set_follow(table.state, follow);
    table.state.scroll_to = target;
    table.show(LogRows{lines}, &hidden_columns);
    first_visible_row = table.state.first_visible_row.value_or(0);
    last_visible_row = table.state.last_visible_row;
    table.state.jump.reset(); // the tab acts on the clicked row instead

    const auto clicked = std::exchange(table.state.clicked_row, std::nullopt);
    if (clicked || details_row) {
        detail.open = true;
        detail.row = clicked ? *clicked : *details_row;
        set_detail_log_data(detail, lines);
        // The window shows from the next frame on.
        gui::Context::current().request_repaint();
    }
}

void LogView::run_actions(AppCtx& ctx, Actions& actions) {
    if (actions.save) {
        // The modal dialog opens here, with no lock of the tab held.
        saver.save(source ? source->store : nullptr, *actions.save, ctx.toasts);
    }
    if (actions.search && source) {
        const std::string pattern = search_pattern(search_mode, *actions.search);
        if (auto sent =
                source->search_svc->search(std::nullopt, *actions.search, pattern, std::nullopt);
            sent) {
            search_text.clear();
        } else {
            log.error("Failed to search: {}", sent.error().message);
        }
    }
    if (actions.saved_search) {
        new_search(*actions.saved_search);
    }
}

} // namespace merovan
