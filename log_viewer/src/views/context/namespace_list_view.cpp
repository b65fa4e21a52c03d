/*
 * Draws the "Context" tab each frame: the context selector, a refresh button with a filter box,
 * and a checkbox table of namespaces. The kubeconfig's context names are read on the first frame.
 * A namespace list is requested from kube_svc when a ContextChanged message is polled or refresh
 * is pressed, and each new list bumps list_generation_ so FilteredRows rebuilds its lowered names.
 * A tick change copies the ticked entries into ctx.selected_namespaces and publishes
 * NamespacesChanged.
 */
#include "views/context/namespace_list_view.h"

#include "app_ctx.h"
#include "components/ui_helpers.h"
#include "kube_svc/lists/kube_svc.h"
#include "platform/gui/text.h"
#include "platform/gui/widgets.h"
#include "platform/kube/kubeconfig.h"
#include "platform/logging/log.h"
#include "views/context/cluster_selector.h"
#include "views/context/namespace_list_view_rules.h"

#include <imgui.h>

#include <chrono>
#include <utility>

namespace merovan {

namespace {

const logging::Logger log{"merovan::namespace_list_view"};

} // namespace

NamespaceListView::NamespaceListView(Subscription subscription)
    : subscription_(std::move(subscription)) {}

ViewType NamespaceListView::view_type() const {
    return ViewType::Context;
}

std::string NamespaceListView::title() const {
    return "Context";
}

bool NamespaceListView::on_close(AppCtx& ctx) {
    ctx.unsubscribe(subscription_.id);
    return true;
}

void NamespaceListView::read_kubeconfig() {
    auto config = kube::load_kubeconfig();
    if (!config) {
        // The failure is kept as an error Result, so the next frame reports it as a toast.
        contexts_ = Result<std::vector<std::string>>{fail("Error: " + config.error().message)};
        return;
    }
    contexts_ = Result<std::vector<std::string>>{std::move(config->context_names)};
}

void NamespaceListView::request_namespaces(AppCtx& ctx, const std::string& context) {
    namespaces_ = ctx.kube_svc->get_namespaces(context);
    ++list_generation_;
}

void NamespaceListView::show(AppCtx& ctx) {
    // Across frames: the first frame only reads the kubeconfig; a failed read shows its toast on
    // the next frame and is then replaced by an empty list; after that the selector draws, never
    // in the frame the file is read.
    if (!contexts_) {
        read_kubeconfig();
    } else if (!contexts_->ok()) {
        ctx.toasts.add(gui::Toast{gui::ToastKind::Error, contexts_->error().message,
                                  std::chrono::seconds{10}, true});
        contexts_ = Result<std::vector<std::string>>{std::vector<std::string>{}};
    } else {
        show_cluster_selector(contexts_->value(), current_context_, ctx);
    }

    // At most one message is taken per frame, and messages of any other kind are ignored here.
    if (auto msg = subscription_.poll()) {
        if (const auto* changed = msg->get_if<AppMsg::ContextChanged>()) {
            request_namespaces(ctx, changed->context);
        }
    }

    ImGui::Separator();
    show_top_row(ctx);
    ImGui::Separator();
    show_list(ctx);
}

void NamespaceListView::show_top_row(AppCtx& ctx) {
    // Disabled while no context is set, which keeps the dereference of ctx.kube_ctx on refresh
    // valid.
    ImGui::BeginDisabled(!ctx.kube_ctx.has_value());
    if (ImGui::Button(gui::tx("\U0001F503"))) {
        request_namespaces(ctx, *ctx.kube_ctx);
    }
    gui::hover_tooltip("Refresh");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1.0F);
    gui::input_text_with_hint("##filter", "Filter namespaces", filter_);
    ImGui::EndDisabled();
}

void NamespaceListView::show_list(AppCtx& ctx) {
    if (!namespaces_) {
        return;
    }
    Result<NamespaceList>* result = namespaces_->poll();
    // A null result means the request has not finished yet.
    if (result == nullptr) {
        gui::centered_spinner();
        return;
    }
    if (!result->ok()) {
        log.error("Failed to load namespaces: {}", result->error().message);
        ctx.toasts.add(gui::Toast{gui::ToastKind::Error, "Failed to load namespaces",
                                  std::chrono::milliseconds{3500}, false});
        *result = Result<NamespaceList>{NamespaceList{}};
        // The failed result was replaced by an empty list and the generation is bumped, so the
        // toast shows once and the filter cache is rebuilt for the empty list.
        ++list_generation_;
        return;
    }
    show_table(result->value(), ctx);
}

void NamespaceListView::show_table(NamespaceList& list, AppCtx& ctx) {
    rows_.update(
        list_generation_, list, [](const NamespaceData& e) { return e.name; }, filter_);
    const std::vector<std::size_t>& rows = rows_.rows();
    const float row_height = get_row_height();
    std::optional<bool> changed_all;
    constexpr ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable("namespaces", 1, flags, ImGui::GetContentRegionAvail())) {
        ImGui::TableSetupColumn("namespace", ImGuiTableColumnFlags_WidthStretch);
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(rows.size()));
        while (clipper.Step()) {
            for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
                // rows holds indices into list, so the checkbox edits the list entry itself; the
                // index as ID keeps entries with equal labels apart.
                NamespaceData& entry = list[rows[static_cast<std::size_t>(r)]];
                ImGui::TableNextRow(ImGuiTableRowFlags_None, row_height);
                ImGui::TableNextColumn();
                ImGui::PushID(static_cast<int>(rows[static_cast<std::size_t>(r)]));
                if (ImGui::Checkbox(entry.label.c_str(), &entry.selected)) {
                    // Only the all flag of the changed entry is noted; the tick rule runs after
                    // the table ends.
                    changed_all = entry.all;
                }
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    if (!changed_all) {
        return;
    }
    apply_all_tick_rule(list, *changed_all);
    // Absent when nothing is ticked, which makes ctx.selected_namespaces absent too.
    selected_namespaces_ = ticked_namespaces(list);
    ctx.selected_namespaces = selected_namespaces_;
    ctx.publish(AppMsg::NamespacesChanged{});
}

} // namespace merovan
