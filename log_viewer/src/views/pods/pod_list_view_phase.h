#pragma once
// How the pod table shows a pod's phase: a glyph in a colour, with the phase's
// name as the tooltip.

#include "types/pod_data.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace merovan {

struct PhaseLook {
    std::string_view glyph;
    std::array<std::uint8_t, 4> color; // red, green, blue, alpha
    std::string_view tooltip;          // the phase's name
};

// The look of `phase`: "?" grey for Undefined, "⏺" yellow, green or red for
// Pending, Running and Terminating, "✔" grey for Succeeded.
const PhaseLook& phase_look(PodPhase phase);

} // namespace merovan
