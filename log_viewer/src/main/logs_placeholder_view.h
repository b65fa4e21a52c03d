#pragma once
// The "Logs" placeholder tab: stands where the log tabs go while none is open.
// It has no state and cannot be closed.

#include "app_view.h"

namespace merovan {

class LogsPlaceholderView final : public AppView {
public:
    ViewType view_type() const override { return ViewType::LogsPlaceholder; }
    // The heading "No logs loaded." centred in the whole tab area.
    void show(AppCtx& ctx) override;
    std::string title() const override { return "Logs"; }
    // Always false: the placeholder stays.
    bool on_close(AppCtx& ctx) override;
};

} // namespace merovan
