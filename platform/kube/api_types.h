#pragma once
// The fields of the Kubernetes API objects that the program reads, parsed with
// Boost.JSON. Absent and null fields are both "absent".

#include "platform/base/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merovan::kube {

struct ObjectMeta {
    std::optional<std::string> name;
    std::optional<std::string> generate_name;
    std::optional<std::string> namespace_name;
};

struct Namespace {
    ObjectMeta metadata;
};

// The state of a container: which of waiting, running and terminated are present.
struct ContainerState {
    bool waiting = false;
    bool running = false;
    std::optional<std::int32_t> terminated_exit_code; // set when terminated is present
};

struct ContainerStatus {
    std::string name;
    std::optional<ContainerState> state;
};

struct PodStatus {
    std::optional<std::vector<ContainerStatus>> container_statuses;
};

struct Pod {
    ObjectMeta metadata;
    std::optional<std::vector<std::string>>
        containers; // spec containers' names; absent without spec
    std::optional<PodStatus> status;
};

// A Kubernetes Status document (the body of a refused request).
struct ApiStatus {
    std::string status;
    std::string message;
    std::string reason;
    unsigned code = 0;
};

// Parses a NamespaceList; its items in response order.
Result<std::vector<Namespace>> parse_namespace_list(std::string_view json);
// Parses a PodList; its items in response order.
Result<std::vector<Pod>> parse_pod_list(std::string_view json);
// Reads a body as a Status document when it is one (kind "Status" or the
// members "status" and "message").
std::optional<ApiStatus> parse_api_status(std::string_view json);

// The error of a refused request: the Status message when the body has one,
// else the HTTP status and the start of the body.
Error api_error(unsigned http_status, std::string_view body);

} // namespace merovan::kube
