/*
 * Draws a docking layout, which it reads only through the DockSource interface, with ImGui, and
 * records what the user does in a DockActions value instead of changing the tree. Each call builds
 * a fresh Drawer. lay_out first gives every node its rectangle, starting from node 0. Drawing then
 * walks the nodes by index: panes get a tab bar and a child window for the active tab's body, and
 * split nodes get a draggable splitter. Pane geometry recorded during drawing is what handle_drag
 * later tests the pointer against. Tab scroll offsets and the tab being dragged persist across
 * frames only in the window's ImGui state storage, under keys scoped by the area's id.
 */
#include "platform/gui/dock_area.h"

#include "platform/gui/text.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace merovan::gui {

// Copies colours out of the visuals. The drop target is the only derived value: its alpha is
// raised to at least 0.35, so a faint selection fill still shows a visible drop preview.
DockStyle DockStyle::from(const Visuals& v) {
    DockStyle s;
    s.tab_bar_fill = v.window_fill;
    s.tab_fill = v.widgets.inactive.bg_fill;
    s.tab_hovered_fill = v.widgets.hovered.weak_bg_fill;
    s.tab_active_fill = v.panel_fill;
    s.tab_outline = v.widgets.noninteractive.bg_stroke.color;
    s.tab_text = v.text_color();
    s.body_fill = v.panel_fill;
    s.separator = v.widgets.noninteractive.bg_stroke.color;
    s.separator_hovered = v.widgets.hovered.bg_stroke.color;
    s.drop_target = v.selection.bg_fill;
    // Example: a selection alpha of 0.2 becomes 0.35, while 0.6 stays 0.6.
    s.drop_target.w = std::max(s.drop_target.w, 0.35f);
    return s;
}

namespace {

// Gap between two panes; the splitter is grabbed there.
constexpr float SPLITTER_GAP = 5.0f;
// Used as the child window's padding, so a tab body starts 4 points in from the pane edges.
const ImVec2 BODY_MARGIN{4.0f, 4.0f};

// Fills rects by node index. Split nodes divide their rectangle at their fraction and leave
// SPLITTER_GAP empty around the cut. Example: Min.x 0, width 200, f 0.3 gives at = 60, so the
// first child ends at 57.5 and the second starts at 62.5. A child index past node_count is
// skipped, and its rect stays default.
void lay_out(const DockSource& src, NodeIndex i, ImRect r, std::vector<ImRect>& rects) {
    if (i >= src.node_count()) {
        return;
    }
    rects[i] = r;
    const NodeKind kind = src.kind(i);
    if (kind != NodeKind::Horizontal && kind != NodeKind::Vertical) {
        return;
    }
    const float f = src.fraction(i);
    const float half = SPLITTER_GAP * 0.5f;
    ImRect first = r;
    ImRect second = r;
    if (kind == NodeKind::Horizontal) {
        const float at = std::floor(r.Min.x + r.GetWidth() * f);
        first.Max.x = at - half;
        second.Min.x = at + half;
    } else {
        const float at = std::floor(r.Min.y + r.GetHeight() * f);
        first.Max.y = at - half;
        second.Min.y = at + half;
    }
    lay_out(src, first_child_of(i), first, rects);
    lay_out(src, second_child_of(i), second, rects);
}

// The zone of pane `r` (with tab bar `bar`) under the pointer.
DropZone zone_at(const ImRect& r, const ImRect& bar, ImVec2 m) {
    // The whole tab bar counts as the centre, so dropping onto a bar always joins that pane's
    // tabs.
    if (bar.Contains(m)) {
        return DropZone::Center;
    }
    // Pointer position as 0..1 across the pane. The max with 1 avoids dividing by zero for a
    // collapsed pane.
    const float rx = (m.x - r.Min.x) / std::max(1.0f, r.GetWidth());
    const float ry = (m.y - r.Min.y) / std::max(1.0f, r.GetHeight());
    const float d_left = rx;
    const float d_right = 1.0f - rx;
    const float d_top = ry;
    const float d_bottom = 1.0f - ry;
    // Distance to the nearest edge in pane fractions. Example: rx 0.1, ry 0.5 gives d = 0.1, which
    // is at most 0.25, so the zone is Left. The pointer must be more than a quarter away from
    // every edge to get Center.
    const float d = std::min({d_left, d_right, d_top, d_bottom});
    if (d > 0.25f) {
        return DropZone::Center;
    }
    // Ties resolve in the order left, right, top, bottom, because the comparisons run in that
    // order.
    if (d == d_left) {
        return DropZone::Left;
    }
    if (d == d_right) {
        return DropZone::Right;
    }
    return d == d_top ? DropZone::Above : DropZone::Below;
}

// The area a tab dropped on `zone` of a pane would take.
ImRect drop_area(const ImRect& r, DropZone zone) {
    // Side zones preview the half of the pane the new pane would take after the split; Center
    // previews the whole pane.
    const ImVec2 c = r.GetCenter();
    switch (zone) {
    case DropZone::Left:
        return ImRect(r.Min, ImVec2(c.x, r.Max.y));
    case DropZone::Right:
        return ImRect(ImVec2(c.x, r.Min.y), r.Max);
    case DropZone::Above:
        return ImRect(r.Min, ImVec2(r.Max.x, c.y));
    case DropZone::Below:
        return ImRect(ImVec2(r.Min.x, c.y), r.Max);
    case DropZone::Center:
        break;
    }
    return r;
}

// Packs a colour through ImGui::GetColorU32, so the style's global alpha is multiplied in.
ImU32 col(const Color& c) {
    return ImGui::GetColorU32(c);
}

// Per-node geometry recorded while panes are drawn; it stays default for split nodes.
struct PaneGeometry {
    ImRect pane;
    ImRect bar;
};

// Lives for one draw_dock_area call. The source and style it references must outlive run.
class Drawer {
public:
    Drawer(DockSource& src, const DockStyle& style) : src_(src), style_(style) {}

    // The PushID scopes the drag keys and all per-pane ids, so two dock areas with different ids
    // in one window do not share state.
    DockActions run(const char* id) {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        ImGui::PushID(id);
        storage_ = ImGui::GetStateStorage();
        // These keys hold the dragged tab's node and tab index; -1 in the node key means no drag.
        drag_node_key_ = ImGui::GetID("drag_node");
        drag_tab_key_ = ImGui::GetID("drag_tab");

        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        // Never smaller than 1x1, even when the window has no space left.
        const ImRect area(
            origin, ImVec2(origin.x + std::max(avail.x, 1.0f), origin.y + std::max(avail.y, 1.0f)));
        // Rects are rebuilt every frame at the current node count, and layout runs only when a
        // root exists.
        rects_.assign(src_.node_count(), ImRect());
        if (src_.node_count() > 0) {
            lay_out(src_, 0, area, rects_);
        }
        panes_.assign(src_.node_count(), PaneGeometry{});
        for (NodeIndex i = 0; i < src_.node_count(); ++i) {
            const NodeKind kind = src_.kind(i);
            if (kind == NodeKind::Pane) {
                draw_pane(i, window);
            } else if (kind == NodeKind::Horizontal || kind == NodeKind::Vertical) {
                draw_splitter(i, window);
            }
        }
        // Runs after every pane was drawn, because pane_at needs panes_ filled for all of them.
        handle_drag();
        // Resets the cursor and submits one item covering the whole area, so the window's content
        // size includes it and later widgets go below.
        ImGui::SetCursorScreenPos(area.Min);
        ImGui::Dummy(area.GetSize());
        ImGui::PopID();
        return actions_;
    }

private:
    // Recomputes the cut with the same floor formula as lay_out, so the hit strip lies exactly in
    // the gap between the two children.
    void draw_splitter(NodeIndex i, ImGuiWindow* window) {
        const ImRect r = rects_[i];
        const bool horizontal = src_.kind(i) == NodeKind::Horizontal;
        const float at = horizontal ? std::floor(r.Min.x + r.GetWidth() * src_.fraction(i))
                                    : std::floor(r.Min.y + r.GetHeight() * src_.fraction(i));
        const float half = SPLITTER_GAP * 0.5f;
        const ImRect hit = horizontal ? ImRect(at - half, r.Min.y, at + half, r.Max.y)
                                      : ImRect(r.Min.x, at - half, r.Max.x, at + half);
        ImGui::PushID(static_cast<int>(i));
        ImGui::SetCursorScreenPos(hit.Min);
        ImGui::InvisibleButton(
            "##splitter", ImVec2(std::max(1.0f, hit.GetWidth()), std::max(1.0f, hit.GetHeight())));
        const bool hovered = ImGui::IsItemHovered();
        const bool active = ImGui::IsItemActive();
        if (hovered || active) {
            ImGui::SetMouseCursor(horizontal ? ImGuiMouseCursor_ResizeEW
                                             : ImGuiMouseCursor_ResizeNS);
        }
        // While dragging, the new fraction comes from the pointer, clamped so each side keeps
        // min_pane_size (or half the extent when the extent is smaller). Example: extent 200, min
        // 24, pointer at 10 gives clamped 24, fraction 0.12. A zero extent gives 0.5.
        if (active) {
            const ImVec2 m = ImGui::GetIO().MousePos;
            const float extent = horizontal ? r.GetWidth() : r.GetHeight();
            const float pos = horizontal ? m.x - r.Min.x : m.y - r.Min.y;
            const float margin = std::min(style_.min_pane_size, extent * 0.5f);
            const float clamped = std::clamp(pos, margin, extent - margin);
            // Only recorded here; show_dock_area applies it after drawing, so the layout moves
            // from the next frame on.
            actions_.fractions.emplace_back(i, extent > 0 ? clamped / extent : 0.5f);
        }
        const Color line = hovered || active ? style_.separator_hovered : style_.separator;
        const float w = std::max(1.0f, style_.separator_width);
        if (horizontal) {
            window->DrawList->AddRectFilled(ImVec2(at - w * 0.5f, r.Min.y),
                                            ImVec2(at + w * 0.5f, r.Max.y), col(line));
        } else {
            window->DrawList->AddRectFilled(ImVec2(r.Min.x, at - w * 0.5f),
                                            ImVec2(r.Max.x, at + w * 0.5f), col(line));
        }
        ImGui::PopID();
    }

    void draw_pane(NodeIndex i, ImGuiWindow* window) {
        const ImRect r = rects_[i];
        // The bar is one frame height plus 2 points, cut off at the pane's bottom when the pane is
        // shorter.
        const float bar_h = ImGui::GetFrameHeight() + 2.0f;
        const ImRect bar(r.Min, ImVec2(r.Max.x, std::min(r.Max.y, r.Min.y + bar_h)));
        panes_[i] = PaneGeometry{r, bar};
        ImDrawList* dl = window->DrawList;
        ImGui::PushID(static_cast<int>(i));

        dl->AddRectFilled(bar.Min, bar.Max, col(style_.tab_bar_fill));
        // The horizontal tab scroll persists per pane in window storage, under this pane's id.
        const ImGuiID scroll_key = ImGui::GetID("tab_scroll");
        float scroll = storage_->GetFloat(scroll_key, 0.0f);
        const std::size_t n = src_.tab_count(i);
        const TabIndex active = src_.active_tab(i);
        const bool focused = src_.focused() == i;

        dl->PushClipRect(bar.Min, bar.Max, true);
        // Tabs start 2 points in, shifted left by the scroll, with a 1-point gap after each.
        float x = bar.Min.x + 2.0f - scroll;
        float tabs_width = 0.0f;
        for (TabIndex t = 0; t < n; ++t) {
            const float w = draw_tab(i, t, t == active, focused, ImVec2(x, bar.Min.y + 2.0f),
                                     bar.Max.y, window);
            x += w + 1.0f;
            tabs_width += w + 1.0f;
        }
        dl->PopClipRect();
        dl->AddLine(ImVec2(bar.Min.x, bar.Max.y - 0.5f), ImVec2(bar.Max.x, bar.Max.y - 0.5f),
                    col(style_.tab_outline));

        // Tabs wider than the bar scroll with the wheel over the bar.
        const ImGuiIO& io = ImGui::GetIO();
        // How far the tabs exceed the bar, with 4 points of margin; scroll is kept within
        // 0..overflow. Example: tabs 300 wide in a 250 bar give 54. One wheel notch moves 20
        // points, which shows next frame because the tabs are already drawn.
        const float overflow = std::max(0.0f, tabs_width + 4.0f - bar.GetWidth());
        if (bar.Contains(io.MousePos) && ImGui::IsWindowHovered() && io.MouseWheel != 0.0f) {
            scroll -= io.MouseWheel * 20.0f;
        }
        storage_->SetFloat(scroll_key, std::clamp(scroll, 0.0f, overflow));

        const ImRect body(ImVec2(r.Min.x, bar.Max.y), r.Max);
        dl->AddRectFilled(body.Min, body.Max, col(style_.body_fill));
        // Skipped for an empty body, since a zero size given to BeginChild would make ImGui pick a
        // size itself.
        if (body.GetHeight() > 0.0f && body.GetWidth() > 0.0f) {
            ImGui::SetCursorScreenPos(body.Min);
            ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysUseWindowPadding;
            if (!style_.scroll_area_in_tabs) {
                flags |= ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
            }
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, BODY_MARGIN);
            const bool visible = ImGui::BeginChild("pane", body.GetSize(), false, flags);
            ImGui::PopStyleVar();
            // A left or right click anywhere in the body, including nested child windows, focuses
            // the pane.
            if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
                (ImGui::IsMouseClicked(ImGuiMouseButton_Left) ||
                 ImGui::IsMouseClicked(ImGuiMouseButton_Right))) {
                actions_.focus = i;
            }
            // The active index is checked against the tab count before use. The body is drawn only
            // when the child is visible, but EndChild is called in every case, as ImGui requires.
            if (visible && n > 0 && active < n) {
                src_.show_tab(i, active);
            }
            ImGui::EndChild();
        }
        ImGui::PopID();
    }

    // One tab at `pos`; returns its width.
    float draw_tab(NodeIndex i, TabIndex t, bool is_active, bool pane_focused, ImVec2 pos,
                   float bottom, ImGuiWindow* window) {
        const ImGuiStyle& st = ImGui::GetStyle();
        const std::string title = src_.tab_title(i, t);
        const std::string drawable = to_drawable(title);
        const ImVec2 text = ImGui::CalcTextSize(drawable.c_str(), nullptr, true);
        const float close = ImGui::GetFontSize();
        // Width is the padding on both sides plus the text, the inner spacing and a close square
        // one font size wide.
        const float w = st.FramePadding.x * 2.0f + text.x + st.ItemInnerSpacing.x + close;
        const ImRect tab(pos, ImVec2(pos.x + w, bottom));
        const ImRect close_rect(
            ImVec2(tab.Max.x - st.FramePadding.x - close, tab.GetCenter().y - close * 0.5f),
            ImVec2(tab.Max.x - st.FramePadding.x, tab.GetCenter().y + close * 0.5f));

        ImGui::PushID(static_cast<int>(t));
        // The close button first, so it wins the pointer over the tab itself.
        const ImGuiID close_id = window->GetID("close");
        bool close_hovered = false;
        bool close_held = false;
        ImGui::ItemAdd(close_rect, close_id);
        if (ImGui::ButtonBehavior(close_rect, close_id, &close_hovered, &close_held)) {
            actions_.close = std::pair{i, t};
        }

        const ImGuiID tab_id = window->GetID("tab");
        bool hovered = false;
        bool held = false;
        ImGui::ItemAdd(tab, tab_id);
        // Pressing on click rather than on release activates the tab at mouse-down, so the same
        // press can go on to start a drag.
        const bool pressed =
            ImGui::ButtonBehavior(tab, tab_id, &hovered, &held,
                                  static_cast<ImGuiButtonFlags>(ImGuiButtonFlags_PressedOnClick) |
                                      ImGuiButtonFlags_MouseButtonLeft);
        if (pressed) {
            actions_.activate = std::pair{i, t};
            actions_.focus = i;
        }
        // Starts a drag once the held tab moves past ImGui's drag threshold. The indices go into
        // storage because the tab may stop being held or hovered on later frames.
        if (held && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && !dragging()) {
            storage_->SetInt(drag_node_key_, static_cast<int>(i));
            storage_->SetInt(drag_tab_key_, static_cast<int>(t));
        }
        // Opens on right-click over the tab, the item submitted last.
        if (ImGui::BeginPopupContextItem("tab_menu")) {
            if (ImGui::MenuItem("Close")) {
                actions_.close = std::pair{i, t};
            }
            ImGui::EndPopup();
        }

        const Color fill = is_active ? style_.tab_active_fill
                           : hovered ? style_.tab_hovered_fill
                                     : style_.tab_fill;
        ImDrawList* dl = window->DrawList;
        const float rt = style_.tab_rounding_top;
        dl->PathClear();
        // Rounded top corners, square bottom corners (independent radii).
        const float rb = style_.tab_rounding_bottom;
        // PathArcToFast counts in twelfths of a circle, with 0 pointing right and 3 pointing down.
        // 6 to 9 is the top-left corner, 9 to 12 the top-right, 0 to 3 the bottom-right and 3 to 6
        // the bottom-left. A radius of 0 makes a sharp corner.
        dl->PathArcToFast(ImVec2(tab.Min.x + rt, tab.Min.y + rt), rt, 6, 9);
        dl->PathArcToFast(ImVec2(tab.Max.x - rt, tab.Min.y + rt), rt, 9, 12);
        dl->PathArcToFast(ImVec2(tab.Max.x - rb, tab.Max.y - rb), rb, 0, 3);
        dl->PathArcToFast(ImVec2(tab.Min.x + rb, tab.Max.y - rb), rb, 3, 6);
        dl->PathFillConvex(col(fill));
        // The active tab's outline leaves the bottom open so the tab joins the body below. The
        // half-point offsets put the 1-point stroke on pixel centres.
        if (is_active) {
            dl->PathLineTo(ImVec2(tab.Min.x + 0.5f, tab.Max.y));
            dl->PathArcToFast(ImVec2(tab.Min.x + rt + 0.5f, tab.Min.y + rt + 0.5f), rt, 6, 9);
            dl->PathArcToFast(ImVec2(tab.Max.x - rt - 0.5f, tab.Min.y + rt + 0.5f), rt, 9, 12);
            dl->PathLineTo(ImVec2(tab.Max.x - 0.5f, tab.Max.y));
            dl->PathStroke(col(style_.tab_outline), 0, 1.0f);
        }
        Color text_col = style_.tab_text;
        // Full text strength only for the active tab of the focused pane; the active tab of
        // another pane gets 0.9 alpha and inactive tabs 0.75.
        if (!is_active || !pane_focused) {
            text_col.w *= is_active ? 0.9f : 0.75f;
        }
        dl->AddText(ImVec2(tab.Min.x + st.FramePadding.x, tab.GetCenter().y - text.y * 0.5f),
                    col(text_col), drawable.c_str());

        // The close cross, shown on the active or hovered tab and while hovered.
        if (is_active || hovered || close_hovered) {
            const ImVec2 c = close_rect.GetCenter();
            if (close_hovered) {
                dl->AddCircleFilled(c, close * 0.5f, col(style_.tab_hovered_fill));
            }
            // Each arm of the cross reaches a quarter of the close size from the centre.
            const float e = close * 0.5f * 0.5f;
            const ImU32 cc = col(text_col);
            dl->AddLine(ImVec2(c.x - e, c.y - e), ImVec2(c.x + e, c.y + e), cc, 1.0f);
            dl->AddLine(ImVec2(c.x + e, c.y - e), ImVec2(c.x - e, c.y + e), cc, 1.0f);
        }
        ImGui::PopID();
        return w;
    }

    bool dragging() const { return storage_->GetInt(drag_node_key_, -1) >= 0; }

    // The pane under the pointer, if any.
    std::optional<NodeIndex> pane_at(ImVec2 m) const {
        // Returns the first pane containing the point. Pane rectangles are separated by the
        // splitter gaps.
        for (NodeIndex i = 0; i < panes_.size(); ++i) {
            if (src_.kind(i) == NodeKind::Pane && panes_[i].pane.Contains(m)) {
                return i;
            }
        }
        return std::nullopt;
    }

    // The stored indices are checked against the current tree, since the tree may have changed
    // since the drag began; invalid ones end the drag.
    void handle_drag() {
        if (!dragging()) {
            return;
        }
        const auto from = static_cast<NodeIndex>(storage_->GetInt(drag_node_key_, -1));
        const auto tab = static_cast<TabIndex>(storage_->GetInt(drag_tab_key_, -1));
        const ImGuiIO& io = ImGui::GetIO();
        const std::optional<NodeIndex> target = pane_at(io.MousePos);
        const bool valid_source = from < src_.node_count() && src_.kind(from) == NodeKind::Pane &&
                                  tab < src_.tab_count(from);
        if (!valid_source) {
            end_drag();
            return;
        }
        std::optional<DropZone> zone;
        if (target) {
            zone = zone_at(panes_[*target].pane, panes_[*target].bar, io.MousePos);
            // Dropping a pane's only tab onto that pane changes nothing.
            if (*target == from && (*zone == DropZone::Center || src_.tab_count(from) == 1)) {
                zone.reset();
            }
        }
        // The drop happens on the frame the button is up. A move is recorded only when there is a
        // target zone, and the drag ends either way.
        if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
            if (target && zone) {
                actions_.move = DockActions::Move{from, tab, *target, *zone};
            }
            end_drag();
            return;
        }
        // The preview and the dragged title go on the foreground draw list, so they show over
        // every window.
        ImDrawList* fg = ImGui::GetForegroundDrawList();
        if (target && zone) {
            const ImRect a = drop_area(panes_[*target].pane, *zone);
            fg->AddRectFilled(a.Min, a.Max, col(style_.drop_target));
        }
        const std::string title = to_drawable(src_.tab_title(from, tab));
        fg->AddText(ImVec2(io.MousePos.x + 12.0f, io.MousePos.y + 4.0f), col(style_.tab_text),
                    title.c_str());
    }

    void end_drag() {
        storage_->SetInt(drag_node_key_, -1);
        storage_->SetInt(drag_tab_key_, -1);
    }

    DockSource& src_;
    const DockStyle& style_;
    ImGuiStorage* storage_ = nullptr;
    ImGuiID drag_node_key_ = 0;
    ImGuiID drag_tab_key_ = 0;
    std::vector<ImRect> rects_;
    std::vector<PaneGeometry> panes_;
    DockActions actions_;
};

} // namespace

// A new Drawer is built for each call; only ImGui storage carries drag and scroll state from frame
// to frame.
DockActions draw_dock_area(const char* id, DockSource& source, const DockStyle& style) {
    return Drawer(source, style).run(id);
}

} // namespace merovan::gui
