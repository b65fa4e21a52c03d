/*
 * Implements the application object's frame and save hooks on ImGui. update runs frame_step, which
 * steps the scale, polls one bus message, then draws the version check, handles the tab shortcuts,
 * and draws the menu bar, the central panel with the dock area, and the toasts. menu_bar records
 * its height in menu_bar_height_, which main_area reads in the same frame to place the panel below
 * it. The theme menu writes the config that the save hook later serialises.
 */
#include "main/velmar.h"

#include "main/scale_helper.h"
#include "main/shortcuts.h"
#include "main/style.h"
#include "platform/gui/context.h"
#include "platform/gui/dock_area.h"
#include "platform/gui/storage.h"
#include "platform/gui/toasts.h"
#include "platform/gui/widgets.h"

#include <imgui.h>
#include <imgui_internal.h> // ImGuiItemFlags_SelectableDontClosePopup

#include <algorithm>
#include <utility>

namespace merovan {

namespace {

// Menu entries drawn between these keep their menu open when clicked.
struct KeepMenuOpen {
    // Pushing in the constructor and popping in the destructor keeps ImGui's item-flag stack
    // balanced on every return path; copying is deleted so no copy pops a second time.
    KeepMenuOpen() { ImGui::PushItemFlag(ImGuiItemFlags_SelectableDontClosePopup, true); }
    ~KeepMenuOpen() { ImGui::PopItemFlag(); }
    KeepMenuOpen(const KeepMenuOpen&) = delete;
    KeepMenuOpen& operator=(const KeepMenuOpen&) = delete;
};

} // namespace

Velmar::Velmar(LogMainView log_main_view, UpdateNotifier update_notifier,
               std::unique_ptr<AppCtx> app_ctx, Subscription subscription, UnreadableBackup backup)
    : log_main_view_(std::move(log_main_view)), update_notifier_(std::move(update_notifier)),
      app_ctx_(std::move(app_ctx)), subscription_(std::move(subscription)),
      backup_(std::move(backup)) {}

// backup_ is not reset here; it is destroyed afterwards with the remaining members.
Velmar::~Velmar() {
    log_main_view_.reset();
    update_notifier_.reset();
    app_ctx_.reset();
    subscription_.reset();
}

void Velmar::update(gui::Context& ctx, gui::Frame& frame) {
    if (frame_step(ctx)) {
        frame.close();
    }
}

bool Velmar::frame_step(gui::Context& ctx) {
    scale_ui_with_keyboard_shortcuts(ctx);

    bool close = false;
    // poll runs once per frame, so at most one message is looked at each frame.
    if (std::optional<AppMsg> msg = subscription_->poll()) {
        close = msg->is<AppMsg::Exit>(); // the other messages are for the views
    }

    update_notifier_->show(ctx);
    // The shortcuts are consumed before the menus and views draw, so no widget drawn later in the
    // frame sees Alt+C, Alt+P or Alt+S.
    tab_shortcuts(ctx);
    menu_bar(ctx);
    main_area(ctx);
    gui::show_toasts(app_ctx_->toasts);
    return close;
}

void Velmar::tab_shortcuts(gui::Context& ctx) {
    gui::FrameInput& input = ctx.input();
    if (consume_shortcut(input, CONTEXT_SHORTCUT)) {
        LogMainView::show_context_view(*log_main_view_, *app_ctx_);
    }
    if (consume_shortcut(input, PODS_SHORTCUT)) {
        LogMainView::show_pods_view(*log_main_view_, *app_ctx_);
    }
    if (consume_shortcut(input, SAVED_SEARCHES_SHORTCUT)) {
        LogMainView::show_saved_searches_view(*log_main_view_);
    }
}

void Velmar::menu_bar(gui::Context& ctx) {
    if (!ImGui::BeginMainMenuBar()) {
        return;
    }
    if (gui::begin_menu("File")) {
        file_menu();
        gui::end_menu();
    }
    if (gui::begin_menu("View")) {
        if (ImGui::MenuItem("Context", shortcut_text(CONTEXT_SHORTCUT).c_str())) {
            LogMainView::show_context_view(*log_main_view_, *app_ctx_);
        }
        if (ImGui::MenuItem("Pods", shortcut_text(PODS_SHORTCUT).c_str())) {
            LogMainView::show_pods_view(*log_main_view_, *app_ctx_);
        }
        if (ImGui::MenuItem("Saved searches", shortcut_text(SAVED_SEARCHES_SHORTCUT).c_str())) {
            LogMainView::show_saved_searches_view(*log_main_view_);
        }
        if (gui::begin_menu("Theme")) {
            theme_menu(ctx);
            gui::end_menu();
        }
        gui::end_menu();
    }
    // Read inside the menu bar window, before EndMainMenuBar; when the bar is not drawn, the
    // previous frame's height stays.
    menu_bar_height_ = ImGui::GetWindowHeight();
    ImGui::EndMainMenuBar();
}

void Velmar::file_menu() {
    const KeepMenuOpen keep_open;
    if (ImGui::MenuItem("Exit")) {
        app_ctx_->publish(AppMsg::Exit{});
    }
}

void Velmar::theme_menu(gui::Context& ctx) {
    const KeepMenuOpen keep_open;
    // The settings stay borrowed for writing while the six entries are drawn.
    const SharedConfig::RefMut config = app_ctx_->config.borrow_mut();
    for (const Theme theme : ALL_THEMES) {
        const std::string name{theme_name(theme)};
        // The third argument check-marks the configured theme; a click stores it in the config and
        // recolours at once, while writing it to storage waits for the save hook.
        if (ImGui::MenuItem(name.c_str(), nullptr, config->theme == theme)) {
            config->theme = theme;
            apply_theme(ctx, theme);
        }
    }
}

void Velmar::main_area(gui::Context& ctx) {
    // The central panel: everything below the menu bar, behind every floating
    // window. Its body is the main view area's step; the dock area is drawn
    // over the whole of it.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x, viewport->Pos.y + menu_bar_height_));
    ImGui::SetNextWindowSize(
        ImVec2(viewport->Size.x, std::max(0.0f, viewport->Size.y - menu_bar_height_)));
    constexpr ImGuiWindowFlags PANEL =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavFocus |
        ImGuiWindowFlags_NoScrollWithMouse;
    // These style values only need to hold while Begin creates the window, so both are popped
    // right after it.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("central", nullptr, PANEL);
    ImGui::PopStyleVar(2);

    log_main_view_->step(*app_ctx_);

    gui::DockStyle style = gui::DockStyle::from(ctx.visuals());
    style.scroll_area_in_tabs = false;
    style.tab_rounding_top = 4.0f;
    style.tab_rounding_bottom = 0.0f;
    // The viewer is built anew each frame and only lives for this dock call.
    TabViewer viewer(*app_ctx_);
    gui::show_dock_area("dock", log_main_view_->tree(), viewer, style);
    ImGui::End();
}

void Velmar::save(gui::Storage& storage) {
    // When settings_to_save gives nothing, no set_string call is made for "config".
    if (std::optional<std::string> text = settings_to_save(storage.dir())) {
        storage.set_string("config", std::move(*text));
    }
}

std::optional<std::string> Velmar::settings_to_save(const std::filesystem::path& storage_dir) {
    if (!backup_.before_save(storage_dir)) {
        return std::nullopt; // before_save has logged why
    }
    return write_config(*app_ctx_->config.borrow());
}

} // namespace merovan
