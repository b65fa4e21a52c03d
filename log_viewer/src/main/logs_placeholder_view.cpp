/*
 * Draws a fixed, centred heading and refuses every close request.
 */
#include "main/logs_placeholder_view.h"

#include "platform/gui/widgets.h"

namespace merovan {

void LogsPlaceholderView::show(AppCtx& /*ctx*/) {
    gui::centered_label("No logs loaded.", gui::TextStyle::Heading);
}

bool LogsPlaceholderView::on_close(AppCtx& /*ctx*/) {
    return false;
}

} // namespace merovan
