#pragma once
// The "Pods" tab: lists the pods of the namespaces ticked in the "Context" tab,
// lets the user tick pods and choose how far back their logs reach, and asks
// the frame for a log tab with "Load logs" (current logs) or "🗄" (the logs of
// the previous container instances).
//
//   auto view = std::make_unique<PodListView>(ctx.subscribe_updates());

#include "app_view.h"
#include "platform/async/promise.h"
#include "platform/base/result.h"
#include "types/load_pods_data.h"
#include "types/pod_data.h"
#include "views/list_filter.h"
#include "views/pods/pod_list_view_phase.h"
#include "views/pods/pod_list_view_selection.h"
#include "views/pods/pod_list_view_since.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace merovan {

class PodListView : public AppView {
public:
    // A fresh tab around its own subscription (taken from AppCtx::subscribe_updates
    // just before): history 30 minutes, nothing ticked; it loads its pod list on
    // its first drawn frame.
    explicit PodListView(Subscription subscription);

    // The kind of tab: the "Pods" tab.
    ViewType view_type() const override;
    // The frame step: reload, first row (message, refresh, load group), the
    // select-all row and the pod table.
    void show(AppCtx& ctx) override;
    // "Pods".
    std::string title() const override;
    // Unsubscribes the tab; it may always close.
    bool on_close(AppCtx& ctx) override;

    // Requests the pods of the namespaces ticked in `ctx` (replacing the current
    // request); does nothing without a context or a namespace selection.
    void load_pods(AppCtx& ctx);
    // The pod list when the last request succeeded, else null.
    std::vector<PodData>* pods_mut();

    // The history duration in seconds.
    std::int64_t since() const { return since_; }
    // The selection state: the box, the manual flag and the ticked copies.
    const PodSelection& selection() const { return selection_; }

private:
    void show_first_row(AppCtx& ctx);
    void show_load_group(bool& load, bool& previous);
    void show_since_slider();
    void show_second_row();
    void show_table(std::vector<PodData>& pods);
    void publish_load(AppCtx& ctx);

    std::optional<async::Promise<Result<std::vector<PodData>>>> pods_;
    // `select_all`, `manual_selection` and the ticked copies `selected_pods`.
    PodSelection selection_;
    std::string filter_;
    Subscription subscription_;
    std::int64_t since_ = SINCE_DEFAULT;
    bool previous_ = false;
    bool reload_ = true;

    // The value box's text, and whether the user is editing it.
    std::string since_text_;
    bool since_editing_ = false;
    // Which rows the filter shows; `list_generation_` changes with each request.
    FilteredRows rows_;
    std::uint64_t list_generation_ = 0;
};

} // namespace merovan
