/*
 * Chooses the context a "Context" tab starts with and draws the drop-down that changes it.
 * show_cluster_selector runs every frame. While current_context is absent it first calls
 * choose_initial_context, which always leaves it set, so the dereference for BeginCombo is valid.
 * A pick is applied only after EndCombo, through pick_context, which also clears the namespace
 * selection and writes the name into the settings.
 */
#include "views/context/cluster_selector.h"

#include "app_ctx.h"

#include <imgui.h>

namespace merovan {

std::optional<std::string> initial_context(const std::optional<std::string>& stored,
                                           const std::vector<std::string>& contexts) {
    if (stored) {
        return stored;
    }
    if (!contexts.empty()) {
        return contexts.front();
    }
    return std::nullopt;
}

namespace {

void choose_initial_context(const std::vector<std::string>& contexts,
                            std::optional<std::string>& current_context, AppCtx& ctx) {
    // The config borrow lives only inside the inner block, so it has ended before set_kube_ctx and
    // publish run.
    std::optional<std::string> stored;
    {
        const auto config = ctx.config.borrow();
        stored = config->context;
    }
    std::optional<std::string> chosen = initial_context(stored, contexts);
    if (!chosen) {
        // The empty text rather than absent, so later frames do not try the initial choice again
        // and the combo still has a name to show.
        current_context = std::string{};
        return;
    }
    current_context = *chosen;
    ctx.set_kube_ctx(*chosen);
    ctx.publish(AppMsg::ContextChanged{std::move(*chosen)});
}

void pick_context(const std::string& name, std::optional<std::string>& current_context,
                  AppCtx& ctx) {
    current_context = name;
    ctx.set_kube_ctx(name);
    ctx.selected_namespaces.reset();
    ctx.publish(AppMsg::ContextChanged{name});
    ctx.config.borrow_mut()->context = name;
}

} // namespace

void show_cluster_selector(const std::vector<std::string>& contexts,
                           std::optional<std::string>& current_context, AppCtx& ctx) {
    if (!current_context) {
        choose_initial_context(contexts, current_context, ctx);
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 2.0F * style.WindowPadding.x);
    if (!ImGui::BeginCombo("##context", current_context->c_str())) {
        return;
    }
    const std::string* picked = nullptr;
    for (std::size_t i = 0; i < contexts.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::RadioButton(contexts[i].c_str(), contexts[i] == *current_context)) {
            picked = &contexts[i];
            ImGui::CloseCurrentPopup();
        }
        ImGui::PopID();
    }
    ImGui::EndCombo();
    // Picking the name that is already current does nothing, so the namespace selection and
    // settings stay as they are.
    if (picked != nullptr && *picked != *current_context) {
        pick_context(*picked, current_context, ctx);
    }
}

} // namespace merovan
