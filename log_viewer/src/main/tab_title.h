#pragma once
// The tab-bar title of a log tab, made from the names of its pods.

#include <span>
#include <string>
#include <string_view>

namespace merovan {

// One pod's part of a log tab title: the name split at every "-" into n parts
// (empty parts count); base = the first n - 2 parts joined with "-" (empty for
// n = 2, the whole name for n = 1), last = the last part; gives base + " (" +
// last + ")". "api-server-66b4d-x2k4q" gives "api-server (x2k4q)".
std::string pod_title_part(std::string_view pod_name);

// The title of a log tab: the pods' title parts, in order, joined with " / ".
std::string log_tab_title(std::span<const std::string> pod_names);

} // namespace merovan
