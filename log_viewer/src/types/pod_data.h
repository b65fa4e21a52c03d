#pragma once
// One pod of a pod list, and its phase as the state of its last container
// status gives it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace merovan {

// From the state of the pod's last container status.
enum class PodPhase : std::uint8_t {
    Undefined = 0, // no status, no container statuses, no state, or none of the states below
    Pending,       // waiting
    Running,       // running (and not waiting)
    Terminating,   // terminated with an exit code other than 0
    Succeeded,     // terminated with exit code 0
};

// The phase's name, also the text the "Pods" tab shows ("Running", ...).
constexpr std::string_view pod_phase_name(PodPhase phase) {
    switch (phase) {
    case PodPhase::Pending:
        return "Pending";
    case PodPhase::Running:
        return "Running";
    case PodPhase::Terminating:
        return "Terminating";
    case PodPhase::Succeeded:
        return "Succeeded";
    case PodPhase::Undefined:
        break;
    }
    return "Undefined";
}

struct PodData {
    std::string name;       // metadata name, else generateName, else empty
    std::string namespace_; // metadata namespace, else empty ("namespace" is a keyword)
    std::vector<std::string> containers; // spec containers' names in spec order
    PodPhase phase = PodPhase::Undefined;
    bool selected = false; // the pod's checkbox in the "Pods" tab

    friend bool operator==(const PodData&, const PodData&) = default;
};

} // namespace merovan
