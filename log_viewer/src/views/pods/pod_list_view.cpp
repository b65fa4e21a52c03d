/*
 * Draws the Pods tab each frame and drives its pod request, its ticks and its log-load message.
 * show starts the first request on the first drawn frame, draws the refresh button, load group and
 * since controls, then the table from the polled promise in pods_. selection_ brackets the frame
 * with begin_frame and finish_frame, so ticks, box and filter changes made while drawing become
 * the copies of ticked pods that publish_load later takes. Every new request bumps
 * list_generation_ so rows_ treats its result as a new list.
 */
#include "views/pods/pod_list_view.h"

#include "app_ctx.h"
#include "components/ui_helpers.h"
#include "kube_svc/lists/kube_svc.h"
#include "platform/gui/context.h"
#include "platform/gui/text.h"
#include "platform/gui/widgets.h"
#include "platform/logging/log.h"

#include <imgui.h>

#include <algorithm>
#include <utility>

namespace merovan {

namespace {

const logging::Logger log{"merovan::pod_list_view"};

// A PhaseLook colour holds red, green, blue and alpha bytes in that order.
gui::Color to_color(const std::array<std::uint8_t, 4>& c) {
    return gui::rgba8(c[0], c[1], c[2], c[3]);
}

} // namespace

PodListView::PodListView(Subscription subscription) : subscription_(std::move(subscription)) {}

ViewType PodListView::view_type() const {
    return ViewType::Pods;
}

std::string PodListView::title() const {
    return "Pods";
}

bool PodListView::on_close(AppCtx& ctx) {
    // Closing is never refused; the subscription is handed back to the context by its id first.
    ctx.unsubscribe(subscription_.id);
    return true;
}

void PodListView::load_pods(AppCtx& ctx) {
    // Without a context or a namespace selection, the previous request stays in pods_ and the
    // generation is unchanged.
    if (!ctx.kube_ctx || !ctx.selected_namespaces) {
        return;
    }
    // Assigning drops the previous request, pending or finished; the bump makes rows_ filter the
    // coming list afresh.
    pods_ = ctx.kube_svc->get_pods(*ctx.kube_ctx, *ctx.selected_namespaces);
    ++list_generation_;
}

std::vector<PodData>* PodListView::pods_mut() {
    if (!pods_) {
        return nullptr;
    }
    // A pending request (null) and a failed one both count as no list, for finish_frame and
    // take_for_load alike.
    Result<std::vector<PodData>>* result = pods_->poll();
    if (result == nullptr || !result->ok()) {
        return nullptr;
    }
    return &result->value();
}

void PodListView::show(AppCtx& ctx) {
    // reload_ starts true and is never set again here, so this request runs once, on the first
    // drawn frame, where an AppCtx is at hand.
    if (reload_) {
        reload_ = false;
        load_pods(ctx);
    }
    show_first_row(ctx);
    ImGui::Dummy({0.0F, 4.0F});
    // The load group above is drawn before this, so its buttons act on the selected_pods made at
    // the end of the previous frame; begin_frame must precede the box, filter and rows that mark
    // changes, and finish_frame follow them.
    selection_.begin_frame();
    show_second_row();
    ImGui::Separator();

    if (!ctx.selected_namespaces) {
        gui::centered_label("No namespace selected");
        return;
    }
    if (pods_) {
        Result<std::vector<PodData>>* result = pods_->poll();
        if (result == nullptr) {
            gui::centered_spinner();
        } else if (!result->ok()) {
            // No table is drawn for a failed request, and its message is logged on each frame that
            // polls the failure.
            log.error("Failed to load pods: {}", result->error().message);
        } else {
            show_table(result->value());
        }
    }
    // Also runs without a table: with a null list, any marked change leaves selected_pods empty.
    selection_.finish_frame(pods_mut());
}

void PodListView::show_first_row(AppCtx& ctx) {
    // At most one message is taken per frame, and only a namespace change starts a new request.
    if (auto msg = subscription_.poll()) {
        if (msg->is<AppMsg::NamespacesChanged>()) {
            load_pods(ctx);
        }
    }
    if (ImGui::Button(gui::tx("\U0001F503"))) {
        load_pods(ctx);
    }
    gui::hover_tooltip("Refresh");
    ImGui::SameLine();

    bool load = false;
    bool previous = false;
    show_load_group(load, previous);
    // previous_ tells publish_load whether the second button, not "Load logs", fired, which asks
    // for the previous containers' logs.
    previous_ = previous;
    if (load || previous) {
        publish_load(ctx);
    }
}

void PodListView::show_load_group(bool& load, bool& previous) {
    ImGui::BeginDisabled(!selection_.selected_pods.has_value());
    load = ImGui::Button("Load logs");
    ImGui::SameLine();
    show_since_slider();
    ImGui::SameLine();
    previous = ImGui::Button(gui::tx("\U0001F5C4"));
    gui::hover_tooltip("Load previous logs");
    ImGui::EndDisabled();
}

void PodListView::show_since_slider() {
    const ImGuiStyle& style = ImGui::GetStyle();
    std::int64_t value = since_;
    const std::int64_t min = SINCE_MIN;
    const std::int64_t max = SINCE_MAX;
    // The slider takes what the value box and "🗄" leave of the row, within
    // bounds, so that the group fits into the narrow column of the layout.
    const float box_width = ImGui::CalcTextSize("00d 00h 00m").x + style.FramePadding.x * 2.0F;
    const float button_width =
        ImGui::CalcTextSize(gui::tx("\U0001F5C4")).x + style.FramePadding.x * 2.0F;
    // What is left of the row after the box, the button and both spacings; e.g. 300 available, box
    // 90, button 24, spacings 4 and 8 leaves 174, clamped to 140.
    const float rest = ImGui::GetContentRegionAvail().x - box_width - button_width -
                       style.ItemInnerSpacing.x - style.ItemSpacing.x;
    ImGui::SetNextItemWidth(std::clamp(rest, 60.0F, 140.0F));
    // Logarithmic for finer steps at short durations; the empty format and NoInput leave showing
    // and typing the value to the box beside it, and a dragged value is snapped.
    if (ImGui::SliderScalar("##since", ImGuiDataType_S64, &value, &min, &max, "",
                            ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_NoInput)) {
        since_ = snap_since(static_cast<double>(value));
    }
    gui::hover_tooltip("The duration since logs should be loaded");

    // The value box: shows the duration text and reads a typed one when the
    // edit ends (Enter or leaving the field).
    ImGui::SameLine(0.0F, style.ItemInnerSpacing.x);
    ImGui::SetNextItemWidth(box_width);
    // While the user types, the text is not rebuilt from since_, else each frame would overwrite
    // the typing; since_editing_ is read on the next frame.
    if (!since_editing_) {
        since_text_ = format_since(static_cast<double>(since_));
    }
    gui::input_text("##since_text", since_text_, ImGuiInputTextFlags_AutoSelectAll);
    since_editing_ = ImGui::IsItemActive();
    // Only an edit that ended with changes is parsed; it is snapped, and the box then shows the
    // snapped value's own text.
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        since_ = snap_since(parse_since(since_text_));
        since_text_ = format_since(static_cast<double>(since_));
    }
    gui::hover_tooltip("The duration since logs should be loaded");
}

void PodListView::publish_load(AppCtx& ctx) {
    // Taking empties selected_pods and unticks the list whether or not a message follows.
    std::optional<std::vector<PodData>> taken = selection_.take_for_load(pods_mut());
    if (!taken || !ctx.kube_ctx) {
        return;
    }
    ctx.publish(
        AppMsg::LoadPods{LoadPodsData{since_, std::move(*taken), *ctx.kube_ctx, previous_}});
}

void PodListView::show_second_row() {
    if (ImGui::Checkbox("##select_all", &selection_.select_all)) {
        selection_.select_all_changed();
    }
    gui::hover_tooltip("Select all pods");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1.0F);
    if (gui::input_text_with_hint("##filter", "Filter pods", filter_)) {
        selection_.filter_changed();
    }
}

void PodListView::show_table(std::vector<PodData>& pods) {
    // visit runs after rows_ is brought up to date, so ticks follow the rows shown with this
    // filter.
    rows_.update(
        list_generation_, pods, [](const PodData& p) { return p.name; }, filter_);
    selection_.visit(pods, rows_);

    constexpr ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY | ImGuiTableFlags_Resizable;
    if (!ImGui::BeginTable("pods", 2, flags, ImGui::GetContentRegionAvail())) {
        return;
    }
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("Pod", ImGuiTableColumnFlags_WidthFixed, 220.0F);
    ImGui::TableSetupColumn(
        "Namespace", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize, 65.0F);
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, 20.0F);
    ImGui::TableNextColumn();
    ImGui::TextUnformatted("Pod");
    ImGui::TableNextColumn();
    ImGui::TextUnformatted("Namespace");

    const ImGuiStyle& style = ImGui::GetStyle();
    const float row_height = get_row_height();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const gui::FontId body = gui::Context::current().text_style_font(gui::TextStyle::Body);
    const gui::Color text_color = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    const std::vector<std::size_t>& rows = rows_.rows();
    ImGuiListClipper clipper;
    // The clipper counts only the filtered rows; each row maps to a pod's index in the full list.
    clipper.Begin(static_cast<int>(rows.size()));
    while (clipper.Step()) {
        for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
            const std::size_t index = rows[static_cast<std::size_t>(r)];
            PodData& pod = pods[index];
            const PhaseLook& look = phase_look(pod.phase);
            ImGui::TableNextRow(ImGuiTableRowFlags_None, row_height);
            ImGui::TableNextColumn();
            // The ids come from the pod's index in the full list, so its checkbox and label keep
            // their state while the filter moves the pod between rows.
            ImGui::PushID(static_cast<int>(index));
            bool changed = ImGui::Checkbox("##tick", &pod.selected);
            bool hovered = ImGui::IsItemHovered();
            // The label belongs to the checkbox: clicking it ticks, hovering
            // it shows the phase.
            gui::RichText label;
            label.add(std::string{look.glyph}, body, to_color(look.color));
            label.add(pod.name, body, text_color, 2.0F);
            ImGui::SameLine(0.0F, style.ItemInnerSpacing.x);
            const ImVec2 at = ImGui::GetCursorScreenPos();
            const ImVec2 size = label.size();
            // The invisible button spans the label's width at frame height, so clicking the text
            // ticks the pod; the label is drawn onto the window's draw list at the position taken
            // before it.
            if (ImGui::InvisibleButton("##label", {size.x, ImGui::GetFrameHeight()})) {
                pod.selected = !pod.selected;
                changed = true;
            }
            hovered = hovered || ImGui::IsItemHovered();
            // Centred in the frame height: a frame of 20 and a label of 14 draw it 3 down.
            label.draw(*draw, {at.x, at.y + (ImGui::GetFrameHeight() - size.y) * 0.5F});
            ImGui::PopID();
            if (hovered) {
                ImGui::SetTooltip("%s", look.tooltip.data());
            }
            if (changed) {
                // Resets the selection's last visit, so the next visit walks the list again.
                selection_.row_changed();
            }
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(pod.namespace_.c_str());
        }
    }
    ImGui::EndTable();
}

} // namespace merovan
