/*
 * Keeps pod ticks in line with the filter and the select-all box: visit applies them to the list
 * before the rows are drawn, finish_frame turns the frame's marked changes into copies of the
 * ticked pods, and take_for_load hands those copies out and unticks the list.
 */
#include "views/pods/pod_list_view_selection.h"

#include <utility>

namespace merovan {

void PodSelection::visit(std::vector<PodData>& pods, const FilteredRows& rows) {
    const VisitKey key{rows.version(), select_all, manual_selection};
    // The key cannot tell whether a tick changed, so row_changed and take_for_load reset
    // last_visit_ to force the next walk.
    if (last_visit_ == key) {
        return;
    }
    last_visit_ = key;
    for (std::size_t i = 0; i < pods.size(); ++i) {
        if (!rows.shown(i)) {
            pods[i].selected = false;
        } else if (!manual_selection) {
            pods[i].selected = select_all;
        }
    }
}

void PodSelection::finish_frame(const std::vector<PodData>* list) {
    // Checked before changed_: with the box cleared and the selection manual, the next visit no
    // longer overrides the user's ticks.
    if (row_changed_) {
        select_all = false;
        manual_selection = true;
    }
    if (!changed_) {
        return;
    }
    selected_pods.reset();
    if (list == nullptr) {
        return;
    }
    std::vector<PodData> ticked;
    for (const PodData& pod : *list) {
        if (pod.selected) {
            ticked.push_back(pod);
        }
    }
    if (!ticked.empty()) {
        selected_pods = std::move(ticked);
    }
}

std::optional<std::vector<PodData>> PodSelection::take_for_load(std::vector<PodData>* list) {
    std::optional<std::vector<PodData>> taken = std::exchange(selected_pods, std::nullopt);
    select_all = false;
    last_visit_.reset();
    if (list != nullptr) {
        for (PodData& pod : *list) {
            pod.selected = false;
        }
    }
    return taken;
}

} // namespace merovan
