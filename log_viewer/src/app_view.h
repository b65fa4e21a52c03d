#pragma once
// The interface of a dock tab (`AppView`) and the adapter through which the
// docking tab area draws, titles and closes tabs (`TabViewer`). Tabs are told
// apart by their view type; they never hold references to each other and talk
// only through AppCtx.

#include "app_ctx.h"

#include <cstdint>
#include <string>

namespace merovan {

// The kinds of dock tab, as `AppView::view_type` reports them.
enum class ViewType : std::uint8_t {
    SavedSearches = 1,
    Pods = 2,
    Context = 3,
    LogsPlaceholder = 4,
    Log = 5,
};

// A dock tab. The dock area owns each tab as a std::unique_ptr<AppView>.
class AppView {
public:
    virtual ~AppView() = default;

    // The kind of the tab.
    virtual ViewType view_type() const = 0;
    // Draws the tab body for this frame into the current pane from the tab's
    // own state; may read and change ctx, publish and poll its subscription.
    virtual void show(AppCtx& ctx) = 0;
    // The tab's title in the tab bar.
    virtual std::string title() const = 0;
    // Asked when the user wants to close the tab: true lets the dock area
    // remove and destroy it, false keeps it. Default: true.
    virtual bool on_close(AppCtx& /*ctx*/) { return true; }
    // Takes a message; the default discards it. The frame never calls it:
    // tabs take their messages from their own subscriptions.
    virtual void update(AppMsg /*msg*/) {}

protected:
    AppView() = default;
    AppView(const AppView&) = default;
    AppView& operator=(const AppView&) = default;
};

// Lends the AppCtx to the tabs for one drawing pass of the dock tree and
// answers the dock area's requests for a tab.
class TabViewer {
public:
    explicit TabViewer(AppCtx& ctx) : ctx_(ctx) {}

    // Draws the tab body (no scroll area around it: a tab that scrolls makes its own).
    void ui(AppView& tab) { tab.show(ctx_); }
    std::string title(const AppView& tab) const { return tab.title(); }
    // A close request: publishes ViewClosed with the tab's view type first,
    // also when the tab then refuses, and returns the tab's own answer.
    bool on_close(AppView& tab) {
        ctx_.publish(AppMsg::ViewClosed{tab.view_type()});
        return tab.on_close(ctx_);
    }

private:
    AppCtx& ctx_;
};

} // namespace merovan
