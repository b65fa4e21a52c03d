#pragma once
// The findings windows of a log tab: one floating window per active search,
// titled by the search's name, listing the lines it matched, where the user
// renames, recolours, re-patterns or removes the search or keeps it as a saved
// search. The tab's chips open and close the windows (one open at a time);
// the tab draws them every frame before its body:
//
//   findings.show_windows_internal();        // no lock of the tab held
//   add_to_saved_searches(findings, ctx);    // the "➕" of this frame
//   jump = std::exchange(findings.jump, {}); // a findings table's request
//
// Edits are recorded while the windows are drawn under the service's read
// lock and applied after it is released: recolour and rename under the
// search's own lock, a removal under the service's write lock, and a change
// of pattern as compile, remove, release, then send the new search with the
// same id (so the window and its state serve it again once it is taken in).

#include "app_ctx.h"
#include "components/log_data_table.h"
#include "kube_svc/search/search_svc.h"
#include "types/rgba.h"

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_hash.hpp>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace merovan {

// The state of one findings window.
struct WndState {
    // The window's ImGui id text, made from the search's UUID, so that a
    // rename keeps the window (its place, its size, its table's scroll).
    std::string id;
    // The texts of the "Name:" and "Search:" fields.
    std::string name;
    std::string query;
    // The pattern text last applied from the "Search:" field.
    std::string applied_query;
    // The colour of the "Color:" button.
    Rgba color;
    // Whether the window is open; bound to its close box.
    bool open = false;

    // The state of a window first met for `search`: its name, its pattern
    // text (twice) and its colour, closed.
    static WndState for_search(const Search& search);
};

class FindingsView {
public:
    // Default size of a findings window, centred on the tab.
    static constexpr float WINDOW_WIDTH = 900.0f;

    // Draws the window of every search that has a results entry, then applies
    // what the windows recorded in this frame: recolour, rename, removal and
    // change of pattern, in that order, after the service's read lock is
    // released. Call inside the tab's window (the windows centre on its free
    // space). Nothing without a search service.
    void show_windows_internal();

    // The search whose chip shows selected (nil: none).
    boost::uuids::uuid selected_search{};
    // One entry per search ever seen by the tab; entries are never removed.
    std::unordered_map<boost::uuids::uuid, WndState> windows;
    // Where the windows find their searches; set by LogView::load_logs.
    std::shared_ptr<SearchSvc> search_svc;
    // The search whose "➕" was clicked in this frame.
    SearchPtr pending_saved_search;
    // The columns hidden in every findings table.
    LogColumnSet columns{LogColumn::Pod, LogColumn::Timestamp, LogColumn::Container};
    // The request a findings table made in this frame; the tab takes it (leaving
    // none) every frame.
    std::optional<JumpToLine> jump;

    // The chips' side: makes `id` the selected search and opens its window,
    // closing every other one.
    void select(const boost::uuids::uuid& id);

private:
    // What the windows asked for in one frame; a later record of a kind
    // replaces an earlier one.
    struct Edits {
        std::optional<std::pair<SearchPtr, Rgba>> recolor;
        std::optional<std::pair<SearchPtr, std::string>> rename;
        SearchPtr remove;
        std::optional<std::pair<SearchPtr, std::string>> repattern;

        bool any() const { return recolor || rename || remove || repattern; }
    };

    void show_window(const SearchPtr& search, const SearchResults& results, WndState& state,
                     Edits& edits);
    void show_fields(const SearchPtr& search, WndState& state, Edits& edits);
    void apply(Edits& edits);
};

// The "Add to saved searches" step: when "➕" was clicked in this frame, takes
// the search out of `pending_saved_search`, appends a saved search made from
// it (new id, its name, query, colour and icon, not default) to the settings
// and raises the notification "Added to saved searches" for 3.5 seconds.
void add_to_saved_searches(FindingsView& findings, AppCtx& ctx);

// The settings entry "➕" makes of a search.
SavedSearch saved_search_from(const Search& search);

} // namespace merovan
