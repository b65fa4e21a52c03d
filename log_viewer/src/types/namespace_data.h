#pragma once
// One entry of a namespace list as the "Context" tab shows it. Every list
// starts with the synthetic "All" entry, whose empty name asks for the pods
// of all namespaces.

#include <string>

namespace merovan {

struct NamespaceData {
    std::string label;     // shown next to the checkbox
    std::string name;      // used in pod requests; empty for "All"
    bool selected = false; // the entry's checkbox
    bool all = false;      // true only for the "All" entry

    friend bool operator==(const NamespaceData&, const NamespaceData&) = default;
};

// The "All" entry that heads every namespace list.
inline NamespaceData all_namespaces_entry() {
    return NamespaceData{"All", "", false, true};
}

} // namespace merovan
