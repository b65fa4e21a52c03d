#pragma once
// The application object: what the application frame drives once the window
// exists. Its per-frame step draws the window's furniture and runs, in a
// fixed order: GUI scale, its own bus message (Exit closes the window),
// the version check, the Alt+C/P/S shortcuts, the menu bar, the main view
// area's step, the dock area with every open tab, and the notifications. Its
// save hook stores the settings under "config".

#include "app_ctx.h"
#include "config/config.h"
#include "main/log_main_view.h"
#include "platform/gui/app.h"
#include "update/update_notifier.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace merovan {

class Velmar final : public gui::App {
public:
    // What the app creator built: the main view area (subscription 4 and the
    // initial layout), the version check, the context and Velmar's own
    // subscription (id 1). `backup` keeps an unreadable stored record the run
    // started from until the first save has put it aside.
    Velmar(LogMainView log_main_view, UpdateNotifier update_notifier,
           std::unique_ptr<AppCtx> app_ctx, Subscription subscription,
           UnreadableBackup backup = {});
    // Releases, in this order, the main view area (every tab; log tabs stop
    // their streams), the version check, the context (its cluster service
    // stops the async runtime) and the subscription.
    ~Velmar() override;
    Velmar(const Velmar&) = delete;
    Velmar& operator=(const Velmar&) = delete;

    // Runs frame_step; the window closes after the frame when it asks to.
    void update(gui::Context& ctx, gui::Frame& frame) override;
    // The save hook: stores the settings record under "config".
    void save(gui::Storage& storage) override;

    // One frame. Returns true when the window is to close after this frame.
    bool frame_step(gui::Context& ctx);

    // The text the save hook stores under "config"; nothing when it must not
    // be stored now (an unreadable record of the start could not be put aside
    // in `storage_dir`: its error is logged and the next save tries again).
    std::optional<std::string> settings_to_save(const std::filesystem::path& storage_dir);

    LogMainView& log_main_view() { return *log_main_view_; }
    AppCtx& app_ctx() { return *app_ctx_; }
    const UpdateNotifier& update_notifier() const { return *update_notifier_; }

private:
    void tab_shortcuts(gui::Context& ctx);
    void menu_bar(gui::Context& ctx);
    // The entries of the "File" menu and of the "Theme" submenu; both keep
    // their menu open when clicked.
    void file_menu();
    void theme_menu(gui::Context& ctx);
    void main_area(gui::Context& ctx);

    // Held behind pointers so the destructor can release them in the order
    // above, whatever the declaration order.
    std::optional<LogMainView> log_main_view_;
    std::optional<UpdateNotifier> update_notifier_;
    std::unique_ptr<AppCtx> app_ctx_;
    std::optional<Subscription> subscription_;
    UnreadableBackup backup_;
    float menu_bar_height_ = 0.0f; // set by the menu bar each frame
};

} // namespace merovan
