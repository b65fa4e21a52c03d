#pragma once
// The rules of the namespace table that draw nothing: the tick rule of the
// synthetic "All" entry and the copies of the ticked entries.

#include "types/namespace_data.h"

#include <optional>
#include <vector>

namespace merovan {

// The tick rule after the user changed the tick of an entry whose `all` flag is
// `changed_all`: every entry of the whole list (hidden ones too) with the other
// `all` flag is unticked. So "All" unticks every named namespace, and a named
// namespace unticks "All" and leaves the other named ones as they are.
void apply_all_tick_rule(std::vector<NamespaceData>& list, bool changed_all);

// Copies of the ticked entries in list order, or nothing when none is ticked.
std::optional<std::vector<NamespaceData>> ticked_namespaces(const std::vector<NamespaceData>& list);

} // namespace merovan
