#include "kube_svc/lists/kube_svc.h"

#include "kube_svc/lists/kube_client.h"
#include "platform/logging/log.h"

namespace merovan {

namespace {

const logging::Logger LOG{"merovan::kube_svc"};

std::string object_name(const kube::ObjectMeta& meta) {
    return meta.name ? *meta.name : meta.generate_name.value_or("");
}

boost::asio::awaitable<NamespaceList> namespace_list_task(std::string context) {
    auto client = co_await get_kube_client(std::move(context));
    if (!client) {
        co_return client.error();
    }
    auto listed = co_await client->list_namespaces();
    if (!listed) {
        co_return listed.error();
    }
    co_return namespace_list(*listed);
}

boost::asio::awaitable<PodList> pod_list_task(std::string context,
                                              std::vector<NamespaceData> namespaces) {
    auto client = co_await get_kube_client(std::move(context));
    if (!client) {
        co_return client.error();
    }
    std::vector<PodData> pods;
    for (const auto& entry : namespaces) {
        // The "All" entry's empty name lists every namespace's pods
        // (/api/v1/pods, not the empty path segment /api/v1/namespaces//pods,
        // which proxies in front of API servers may fold).
        auto listed = co_await client->list_pods(entry.name);
        if (!listed) {
            co_return listed.error();
        }
        for (const auto& pod : *listed) {
            pods.push_back(pod_data(pod));
        }
    }
    co_return pods;
}

} // namespace

Result<std::unique_ptr<KubeSvc>> KubeSvc::create(std::size_t threads) {
    auto runtime = async::Runtime::create(threads);
    if (!runtime) {
        return runtime.error();
    }
    return std::make_unique<KubeSvc>(PrivateTag{}, std::move(runtime).value());
}

KubeSvc::KubeSvc(PrivateTag, std::unique_ptr<async::Runtime> runtime)
    : runtime_(std::move(runtime)) {}

KubeSvc::~KubeSvc() = default;

void KubeSvc::spawn(boost::asio::awaitable<void> task) {
    runtime_->spawn(std::move(task));
}

async::Promise<NamespaceList> KubeSvc::get_namespaces(std::string_view context) {
    LOG.info("Loading namespaces in context '{}'", context);
    return spawn_async(namespace_list_task(std::string(context)));
}

async::Promise<PodList> KubeSvc::get_pods(std::string_view context,
                                          const std::vector<NamespaceData>& namespaces) {
    std::string names;
    for (std::size_t i = 0; i < namespaces.size(); ++i) {
        names += (i == 0 ? "" : ", ") + namespaces[i].name;
    }
    LOG.info("Loading pods for namespaces '{}' in context '{}'", names, context);
    return spawn_async(pod_list_task(std::string(context), namespaces));
}

std::vector<NamespaceData> namespace_list(const std::vector<kube::Namespace>& namespaces) {
    std::vector<NamespaceData> out;
    out.reserve(namespaces.size() + 1);
    out.push_back(all_namespaces_entry());
    for (const auto& ns : namespaces) {
        const std::string name = object_name(ns.metadata);
        out.push_back(NamespaceData{name, name, false, false});
    }
    return out;
}

PodPhase pod_phase(const kube::Pod& pod) {
    if (!pod.status || !pod.status->container_statuses || pod.status->container_statuses->empty()) {
        return PodPhase::Undefined;
    }
    const auto& state = pod.status->container_statuses->back().state;
    if (!state) {
        return PodPhase::Undefined;
    }
    if (state->waiting) {
        return PodPhase::Pending;
    }
    if (state->running) {
        return PodPhase::Running;
    }
    if (state->terminated_exit_code) {
        return *state->terminated_exit_code == 0 ? PodPhase::Succeeded : PodPhase::Terminating;
    }
    return PodPhase::Undefined;
}

PodData pod_data(const kube::Pod& pod) {
    PodData data;
    data.name = object_name(pod.metadata);
    data.namespace_ = pod.metadata.namespace_name.value_or("");
    if (pod.containers) {
        data.containers = *pod.containers;
    }
    data.phase = pod_phase(pod);
    return data;
}

} // namespace merovan
