#pragma once
// The app creator: runs once, as soon as the window exists, and builds every
// long-lived object of the run: the settings record, the fonts, the theme and
// the menu style, the cluster service with its async runtime, AppCtx, the
// first four subscriptions (Velmar 1, Context 2, Pods 3, main view area 4),
// the initial dock layout and the Velmar that owns all of it.

#include "main/velmar.h"
#include "platform/async/repaint.h"
#include "platform/base/result.h"
#include "platform/gui/fonts.h"

#include <memory>
#include <optional>
#include <string>

namespace merovan {

namespace gui {
class Context;
}

// The font set of the run: the GUI's defaults with "RegularFont" (Arimo) in
// front of the proportional family and "MonoFont" (Roboto Mono) in front of
// the monospace family; characters they lack come from the defaults behind,
// and in the monospace family, last, from "RegularFont".
gui::FontDefinitions app_font_definitions();

// Steps 1 to 12 of the app creator on a GUI context: `stored_config` is the
// text stored under "config" (nothing without storage or key), `repaint` asks
// the GUI for a frame from any thread. Fails with "Could not create runtime: "
// and the reason when the cluster service cannot be built.
Result<std::unique_ptr<Velmar>> create_velmar(gui::Context& ctx,
                                              const std::optional<std::string>& stored_config,
                                              async::RepaintFn repaint);

} // namespace merovan
