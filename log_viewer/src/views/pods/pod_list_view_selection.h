#pragma once
// The tick rules of the pod table, apart from its drawing: the "Select all
// pods" box, single ticks, the filter that unticks what it hides, and the
// copies of the ticked pods that "Load logs" and "🗄" take.

#include "types/pod_data.h"
#include "views/list_filter.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace merovan {

class PodSelection {
public:
    // The "Select all pods" checkbox.
    bool select_all = false;
    // True after the user ticked or unticked a single pod; while false, every
    // shown pod follows `select_all`.
    bool manual_selection = false;
    // Copies of the ticked pods made at the user's last change of a tick, of the
    // box or of the filter; nothing when no pod was ticked then.
    std::optional<std::vector<PodData>> selected_pods;

    // Start of a frame: no change is marked yet.
    void begin_frame() {
        changed_ = false;
        row_changed_ = false;
    }
    // The user changed the "Select all pods" box.
    void select_all_changed() {
        manual_selection = false;
        changed_ = true;
    }
    // The user changed the filter text.
    void filter_changed() { changed_ = true; }
    // The user changed the tick of one row.
    void row_changed() {
        changed_ = true;
        row_changed_ = true;
        last_visit_.reset();
    }

    // Before the rows are drawn, every frame: a pod the filter hides is
    // unticked; a shown pod follows `select_all` while `manual_selection` is
    // false. The walk over the list is skipped while the shown rows, the box
    // and the manual flag are those of the last walk and no tick changed in
    // between (a row's tick or a load): it would change nothing.
    void visit(std::vector<PodData>& pods, const FilteredRows& rows);

    // After the table: a single tick clears the box and makes the selection
    // manual; any marked change makes `selected_pods` the copies of the ticked
    // pods of `list` (nothing when none is ticked or `list` is null: no list).
    void finish_frame(const std::vector<PodData>* list);

    // "Load logs" or "🗄": takes `selected_pods` (which becomes empty), clears
    // the box and unticks every pod of `list` (when there is one).
    // `manual_selection` keeps its value.
    std::optional<std::vector<PodData>> take_for_load(std::vector<PodData>* list);

private:
    struct VisitKey {
        std::uint64_t rows_version = 0;
        bool select_all = false;
        bool manual_selection = false;
        friend bool operator==(const VisitKey&, const VisitKey&) = default;
    };

    bool changed_ = false;
    bool row_changed_ = false;
    std::optional<VisitKey> last_visit_;
};

} // namespace merovan
