/*
 * Maps each pod phase to one function-local static look, so the returned reference stays valid
 * after the call; Pending, Running and Terminating share one glyph and differ by colour.
 */
#include "views/pods/pod_list_view_phase.h"

namespace merovan {

const PhaseLook& phase_look(PodPhase phase) {
    static const PhaseLook undefined{
        "?", {160, 160, 160, 255}, pod_phase_name(PodPhase::Undefined)};
    static const PhaseLook pending{
        "\u23FA", {223, 216, 86, 255}, pod_phase_name(PodPhase::Pending)};
    static const PhaseLook running{"\u23FA", {80, 128, 83, 255}, pod_phase_name(PodPhase::Running)};
    static const PhaseLook terminating{
        "\u23FA", {255, 0, 0, 255}, pod_phase_name(PodPhase::Terminating)};
    static const PhaseLook succeeded{
        "\u2714", {160, 160, 160, 255}, pod_phase_name(PodPhase::Succeeded)};
    // Undefined and any value outside the listed cases fall through to the grey question mark.
    switch (phase) {
    case PodPhase::Pending:
        return pending;
    case PodPhase::Running:
        return running;
    case PodPhase::Terminating:
        return terminating;
    case PodPhase::Succeeded:
        return succeeded;
    case PodPhase::Undefined:
        break;
    }
    return undefined;
}

} // namespace merovan
