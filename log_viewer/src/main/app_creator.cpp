#include "main/app_creator.h"

#include "assets/assets.h"
#include "kube_svc/lists/kube_svc.h"
#include "main/log_main_view.h"
#include "main/style.h"
#include "platform/gui/context.h"

#include <utility>
#include <vector>

namespace merovan {

namespace {

constexpr float MENU_MARGIN = 5.0f;

void put_first(std::vector<std::string>& family, const std::string& font) {
    family.insert(family.begin(), font);
}

} // namespace

gui::FontDefinitions app_font_definitions() {
    gui::FontDefinitions fonts = gui::FontDefinitions::defaults();
    fonts.font_data["RegularFont"] = gui::FontData::from_static(assets::arimo_regular());
    fonts.font_data["MonoFont"] = gui::FontData::from_static(assets::roboto_mono_regular());
    put_first(fonts.families[gui::FontFamily::Proportional], "RegularFont");
    put_first(fonts.families[gui::FontFamily::Monospace], "MonoFont");
    // Log lines are drawn in the monospace family: characters that neither
    // Roboto Mono nor the defaults have (Hebrew, for one) come from Arimo.
    fonts.families[gui::FontFamily::Monospace].push_back("RegularFont");
    return fonts;
}

Result<std::unique_ptr<Velmar>> create_velmar(gui::Context& ctx,
                                              const std::optional<std::string>& stored_config,
                                              async::RepaintFn repaint) {
    // Defaults when absent or unreadable; an unreadable text is kept for the
    // backup before the first save.
    LoadedConfig loaded = read_config(stored_config);
    // The theme goes on between making the fonts and installing them.
    gui::FontDefinitions fonts = app_font_definitions();
    apply_theme(ctx, loaded.config.theme);
    ctx.set_fonts(std::move(fonts));
    // The theme's look with a wider inner margin of drop-down menus.
    gui::Style style = ctx.style();
    style.spacing.menu_margin = ImVec2(MENU_MARGIN, MENU_MARGIN);
    ctx.set_style(std::move(style));
    SharedConfig config{std::move(loaded.config)};
    Result<std::unique_ptr<KubeSvc>> kube_svc = KubeSvc::create();
    if (!kube_svc) {
        return fail("Could not create runtime: " + kube_svc.error().message);
    }
    auto app_ctx = std::make_unique<AppCtx>(config, std::move(kube_svc.value()), repaint);
    // Subscriptions 1 to 3 in this order: Velmar's, then the Context and Pods tabs'.
    Subscription velmar_subscription = app_ctx->subscribe_updates();
    std::unique_ptr<AppView> context_view = new_context_view(*app_ctx);
    std::unique_ptr<AppView> pods_view = new_pods_view(*app_ctx);
    DockTabs tree = initial_dock_tree(std::move(context_view), std::move(pods_view));
    // Subscription 4, after the tabs': the main view area's.
    LogMainView log_main_view(std::move(tree), app_ctx->subscribe_updates(), std::move(repaint));
    return std::make_unique<Velmar>(std::move(log_main_view), UpdateNotifier{config},
                                    std::move(app_ctx), std::move(velmar_subscription),
                                    UnreadableBackup{std::move(loaded.unreadable)});
}

} // namespace merovan
