#pragma once
// The request to open a log tab, built by the "Pods" tab and carried by the
// bus in AppMsg::LoadPods; the main view area hands its fields to
// KubeSvc::get_log_stream.

#include "types/pod_data.h"

#include <cstdint>
#include <string>
#include <vector>

namespace merovan {

struct LoadPodsData {
    // Seconds of log history to request (live logs).
    std::int64_t since = 0;
    // The ticked pods.
    std::vector<PodData> pods;
    // The context to read the logs from.
    std::string context;
    // Read the previous container instance's log instead of the live one.
    bool previous = false;
};

} // namespace merovan
