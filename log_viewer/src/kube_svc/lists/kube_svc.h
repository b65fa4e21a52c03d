#pragma once
// The cluster log service: owns the async runtime on which all cluster work
// runs, and starts the one-shot namespace and pod list requests whose results
// the "Context" and "Pods" tabs poll once per frame. The log stream of a log
// tab (get_log_stream, log_viewer/src/kube_svc/stream/log_stream.h) starts its
// tasks through spawn() on the same runtime.
//
//   auto svc = merovan::KubeSvc::create();   // error: "Could not create runtime"
//   auto namespaces = (*svc)->get_namespaces("prod");
//   if (const auto* list = namespaces.poll()) { ... }   // each frame

#include "platform/async/promise.h"
#include "platform/async/repaint.h"
#include "platform/async/runtime.h"
#include "platform/base/result.h"
#include "platform/kube/api_types.h"
#include "types/namespace_data.h"
#include "types/pod_data.h"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace merovan {

class LogStreamData;
struct SavedSearch;

using NamespaceList = Result<std::vector<NamespaceData>>;
using PodList = Result<std::vector<PodData>>;

class KubeSvc {
public:
    // Builds the service with its runtime running (`threads` 0: the runtime's
    // default). The error is the runtime's; the caller stops the program.
    static Result<std::unique_ptr<KubeSvc>> create(std::size_t threads = 0);

    // Shuts the runtime down: unfinished tasks are dropped at their next
    // suspension point and the worker threads are waited for.
    ~KubeSvc();
    KubeSvc(const KubeSvc&) = delete;
    KubeSvc& operator=(const KubeSvc&) = delete;

    // Starts `future` as a detached task and returns at once a promise of its
    // output. A dropped promise does not stop the task; its output is then
    // discarded.
    template <class T>
    async::Promise<T> spawn_async(boost::asio::awaitable<T> future) {
        auto [tx, rx] = async::make_promise<T>();
        spawn([](boost::asio::awaitable<T> f,
                 async::PromiseSender<T> sender) -> boost::asio::awaitable<void> {
            sender.fulfil(co_await std::move(f));
        }(std::move(future), std::move(tx)));
        return std::move(rx);
    }

    // Starts a detached task on the runtime.
    void spawn(boost::asio::awaitable<void> task);

    // Logs "Loading namespaces in context '<context>'" and starts the namespace
    // list task: "All" first, then the cluster's namespaces in server order.
    async::Promise<NamespaceList> get_namespaces(std::string_view context);

    // Logs "Loading pods for namespaces '<names joined by ", ">' in context
    // '<context>'" and starts the pod list task: the pods of each entry in the
    // given order, through one client ("All" lists every namespace's pods);
    // the first failing request fails the whole list.
    async::Promise<PodList> get_pods(std::string_view context,
                                     const std::vector<NamespaceData>& namespaces);

    // Logs "Starting log stream", sets up a log tab's stream (work queue, stop
    // signal, stopped flag, empty store, a search service holding one new
    // search per given saved search) and starts its start task; never waits
    // for the cluster. `repaint` goes to the line worker (any thread). Defined
    // in log_viewer/src/kube_svc/stream/log_stream.cpp; callers include its
    // header, log_viewer/src/kube_svc/stream/log_stream.h.
    LogStreamData get_log_stream(std::string_view context, const std::vector<PodData>& pods,
                                 std::int64_t since, bool previous,
                                 const std::vector<SavedSearch>& default_searches,
                                 async::RepaintFn repaint);

    async::Runtime& runtime() { return *runtime_; }

    struct PrivateTag {};
    KubeSvc(PrivateTag, std::unique_ptr<async::Runtime> runtime);

private:
    std::unique_ptr<async::Runtime> runtime_;
};

// The namespace list task's result for the listed namespaces: "All", then one
// entry per namespace (label and name its name, else its generateName).
std::vector<NamespaceData> namespace_list(const std::vector<kube::Namespace>& namespaces);

// A pod list entry for a listed pod.
PodData pod_data(const kube::Pod& pod);

// The phase from the state of the pod's last container status (not the
// pod-level phase).
PodPhase pod_phase(const kube::Pod& pod);

} // namespace merovan
