#pragma once
// The timeline's rules apart from drawing: a plot x (seconds since the epoch
// as a floating-point value) as whole seconds and as a UTC time, the texts of
// a hovered bar and of the pointer, and the first stored line of a clicked
// minute.
//
//   timeline_hover_text("Errors", 3, 1709635260);   // "Errors: 3 (10:41 UTC)"
//   timeline_pointer_label(1709635297.8);           // "10:41:37 UTC"
//   auto t = datetime_from_plot_x(95.9);            // 1970-01-01 00:01:35 UTC
//   auto row = first_row_in_minute(store->read(), *t);

#include "kube_svc/store/log_store.h"
#include "util/time.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace merovan {

// A plot x as whole seconds: truncated toward zero, held within the signed
// 64-bit range, 0 for a value that is not a number.
std::int64_t seconds_from_plot_x(double x);

// The UTC time of a plot x in whole seconds (seconds_from_plot_x); nothing
// when datetime_from_timestamp cannot represent it.
std::optional<UtcDateTime> datetime_from_plot_x(double x);

// "HH:MM" of a UTC time (24-hour clock, two digits each).
std::string hours_minutes_text(UtcDateTime t);
// "HH:MM:SS" of a UTC time (24-hour clock, two digits each; the fraction is dropped).
std::string hours_minutes_seconds_text(UtcDateTime t);

// The hover text of a bar: its name, ": ", its height in shortest decimal
// form, " (", its time as HH:MM and " UTC)" ("Errors: 3 (10:41 UTC)");
// empty when the bar's x has no UTC time.
std::string timeline_hover_text(std::string_view name, double height, double x);

// The label at the pointer over the plot but off the bars: the time under it
// as HH:MM:SS followed by " UTC"; empty when x has no UTC time.
std::string timeline_pointer_label(double x);

// The first row, in store order, of a line whose timestamp falls in the UTC
// minute of `t`; nothing when no stored line has that minute. Scans from row 0
// and stops at the first match.
std::optional<std::size_t> first_row_in_minute(const LogStore::ReadGuard& lines, UtcDateTime t);

} // namespace merovan
