#pragma once
// The "Context" tab: chooses the Kubernetes context of the whole program (the
// drop-down of cluster_selector) and the namespaces whose pods the "Pods" tab
// lists (a filterable table of checkboxes with the synthetic "All" entry).
//
//   auto view = std::make_unique<NamespaceListView>(ctx.subscribe_updates());

#include "app_view.h"
#include "platform/async/promise.h"
#include "platform/base/result.h"
#include "types/namespace_data.h"
#include "views/list_filter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace merovan {

class NamespaceListView : public AppView {
public:
    // A fresh tab around its own subscription (taken from AppCtx::subscribe_updates
    // just before); the kubeconfig is read on its first drawn frame.
    explicit NamespaceListView(Subscription subscription);

    // The kind of tab: the "Context" tab.
    ViewType view_type() const override;
    // The frame step: kubeconfig read (first frame), error report, selector,
    // one message, the top row and the namespace table.
    void show(AppCtx& ctx) override;
    // "Context".
    std::string title() const override;
    // Unsubscribes the tab; it may always close.
    bool on_close(AppCtx& ctx) override;

private:
    using NamespaceList = std::vector<NamespaceData>;

    void read_kubeconfig();
    void request_namespaces(AppCtx& ctx, const std::string& context);
    void show_top_row(AppCtx& ctx);
    void show_list(AppCtx& ctx);
    void show_table(NamespaceList& list, AppCtx& ctx);

    std::optional<Result<std::vector<std::string>>> contexts_;
    std::optional<std::string> current_context_;
    std::optional<async::Promise<Result<NamespaceList>>> namespaces_;
    std::optional<NamespaceList> selected_namespaces_;
    std::string filter_;
    Subscription subscription_;

    // Which rows the filter shows; `list_generation_` changes with each list.
    FilteredRows rows_;
    std::uint64_t list_generation_ = 0;
};

} // namespace merovan
