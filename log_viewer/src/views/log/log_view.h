#pragma once
// A log tab: the lines of one load request, merged in timestamp order into
// the tab's line store, with the searches of its search service. Each frame
// it draws a toolbar (column menu, timeline toggle, save, follow, saved
// searches, the search field with its two modes, one chip per search) and the
// log table; the movement keys and Alt shortcuts act while the pointer is over
// the tab. The main view area makes one per LoadPods message:
//
//   auto tab = std::make_unique<LogView>(number, ctx.subscribe_updates());
//   tab->title_text = log_tab_title(request.pods);
//   tab->load_logs(*ctx.kube_svc, std::move(request), default_searches(config), repaint);
//
// Lock discipline: the store's read lock is held only while the tab draws,
// never from one frame to the next; searches are sent into the work queue only
// after every lock of the tab is released.

#include "app_ctx.h"
#include "app_view.h"
#include "components/log_data_table.h"
#include "config/config.h"
#include "kube_svc/search/search_svc.h"
#include "kube_svc/store/log_store.h"
#include "platform/async/repaint.h"
#include "views/log/detail_log_view.h"
#include "views/log/findings_view.h"
#include "views/log/log_view_rules.h"
#include "views/log/log_view_source.h"
#include "views/log/save/save_log_data_view.h"
#include "views/log/timeline_view.h"

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_hash.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace merovan {

class KubeSvc;
class LogStreamData;

// A save that "💾" asked for, with the column choices at the click.
using SaveRequest = SaveColumns;

class LogView : public AppView {
public:
    // A new tab in its initial state: no stream yet ("Please select a pod"
    // until load_logs), the columns "Line", "Matches" and "Content", follow
    // on. `number` names the search field ("search_box_" + number);
    // `subscription` is the tab's own bus queue; `clock` gives the instants
    // of the waiting time and of the table's highlight.
    LogView(std::uint64_t tab_number, Subscription own_subscription,
            MonotonicClock time_source = steady_now);
    // Destroying the tab stops its stream.
    ~LogView() override;

    // Starts the tab's stream for a load request (its context, pods, history
    // and previous-logs flag) with the default saved searches as its first
    // searches; `repaint` asks the GUI for a frame and is called from the
    // line worker after each batch. Called once, right after construction.
    void load_logs(KubeSvc& kube_svc, LoadPodsData request,
                   const std::vector<SavedSearch>& default_searches, async::RepaintFn repaint);

    // Draws from `source` from now on: the store and search service of a
    // running stream (the findings windows find their searches there too).
    void attach(LogSource from);

    // The number of stored lines (under a short hold of the store's read
    // lock); 0 without a stream.
    std::size_t get_row_count() const;
    // Shows `column` (removes it from `hidden`) or hides it.
    static void show_column(LogColumnSet& hidden, LogColumn column, bool show);
    // Starts a saved search picked in the "🔎" menu as a new search of the tab
    // (new id, the saved search's query, name, colour and icon). Dropped
    // without a stream; a failure is logged as "Failed to add search: ".
    void new_search(const SavedSearch& saved);

    ViewType view_type() const override { return ViewType::Log; }
    void show(AppCtx& ctx) override;
    std::string title() const override { return title_text; }
    // Unsubscribes the tab; lets it close only while another log tab is open.
    bool on_close(AppCtx& ctx) override;

    // The running stream, owned by the tab alone (its type stays incomplete
    // here; the destructor is defined beside load_logs); absent before
    // load_logs.
    std::unique_ptr<LogStreamData> stream;
    // The stream's store and search service, which the tab draws from.
    std::optional<LogSource> source;
    LogColumnSet hidden_columns{LogColumn::Pod, LogColumn::Container, LogColumn::Timestamp,
                                LogColumn::Actions};
    Subscription subscription;
    MonotonicClock clock;
    MonotonicTime created;
    DetailLogView detail;
    std::size_t first_visible_row = 0;
    std::size_t last_visible_row = 0;
    std::uint64_t number;
    std::string title_text;
    std::string search_text;
    FindingsView findings;
    LogDataTable table;
    std::optional<JumpToLine> jump;
    bool show_pod = false;
    bool show_container = false;
    bool show_timestamp = false;
    bool follow = true;
    bool show_timeline = false;
    SearchMode search_mode = SearchMode::CaseInsensitive;
    // Saves to files: the dialog and the running saves.
    SaveLogDataView saver;
    // The timeline's charts, kept and brought up to date with the counts.
    timeline_view::Cache timeline_cache;

private:
    // What the toolbar recorded in this frame, carried out once the store's
    // lock is released.
    struct Actions {
        std::optional<SaveRequest> save;
        std::optional<std::string> search; // the typed text
        std::optional<SavedSearch> saved_search;
        SearchPtr remove;
    };

    void handle_keys(std::optional<ScrollRequest>& target);
    void show_body(AppCtx& ctx, std::optional<ScrollRequest> target, Actions& actions);
    void show_toolbar(AppCtx& ctx, Actions& actions);
    void show_search_field(Actions& actions);
    void show_chips();
    void run_actions(AppCtx& ctx, Actions& actions);

    bool focus_search_ = false;
};

} // namespace merovan
