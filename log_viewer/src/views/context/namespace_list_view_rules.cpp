/*
 * List edits for the namespace table after a tick change; nothing here draws.
 */
#include "views/context/namespace_list_view_rules.h"

namespace merovan {

void apply_all_tick_rule(std::vector<NamespaceData>& list, bool changed_all) {
    for (NamespaceData& entry : list) {
        if (entry.all != changed_all) {
            entry.selected = false;
        }
    }
}

std::optional<std::vector<NamespaceData>>
ticked_namespaces(const std::vector<NamespaceData>& list) {
    std::vector<NamespaceData> ticked;
    for (const NamespaceData& entry : list) {
        if (entry.selected) {
            ticked.push_back(entry);
        }
    }
    // An empty selection becomes absent rather than an empty list.
    if (ticked.empty()) {
        return std::nullopt;
    }
    return ticked;
}

} // namespace merovan
