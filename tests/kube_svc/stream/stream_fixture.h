#pragma once
// A log tab's stream against the fake API server: a real KubeSvc (runtime,
// clients over TLS), stream tasks, line worker and store.

#include "kube_svc/lists/kube_svc.h"
#include "kube_svc/stream/log_stream.h"
#include "platform/logging/log.h"
#include "tests/support/fake_apiserver.h"
#include "tests/support/fed_store.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace merovan::test {

// One stored line as the tests look at it.
struct Stored {
    std::string pod;
    std::string container;
    std::string data;
    bool has_timestamp;

    friend bool operator==(const Stored&, const Stored&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Stored& s) {
    return out << s.pod << "/" << s.container << ": \"" << s.data << "\""
               << (s.has_timestamp ? "" : " (no timestamp)");
}

class StreamFixture : public ::testing::Test {
public:
    // Starts the server with `scenario`, points KUBECONFIG at it (before any
    // runtime thread exists) and builds the service.
    void start(const std::string& scenario) {
        server_ = std::make_unique<FakeApiServer>(scenario);
        kubeconfig_ =
            std::make_unique<ScopedEnv>("KUBECONFIG", server_->write_kubeconfig().string());
        auto svc = KubeSvc::create(4);
        if (!svc.ok()) {
            throw std::runtime_error(svc.error().message);
        }
        svc_ = std::move(svc).value();
    }

    void TearDown() override {
        worker_gate_ = true;
        stream_.reset();
        svc_.reset(); // ends every task before the server goes away
    }

    // Opens the tab's stream for `pods` in context "fake" (or `context`).
    LogStreamData& open(std::vector<PodData> pods, std::int64_t since = 1800, bool previous = false,
                        const std::string& context = "fake") {
        stream_.emplace(svc_->get_log_stream(context, pods, since, previous, {}, [this] {
            // The line worker calls this after each batch: while the gate is
            // shut it takes nothing more from the queue.
            while (!worker_gate_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }));
        return *stream_;
    }

    // Holds the line worker after its next batch until open_worker().
    void hold_worker() { worker_gate_ = false; }
    void open_worker() { worker_gate_ = true; }

    static PodData pod(std::string name, std::vector<std::string> containers) {
        return PodData{std::move(name), "default", std::move(containers)};
    }

    // The lines of the open stream's store, in store order.
    std::vector<Stored> stored() const {
        std::vector<Stored> out;
        const auto lines = stream_->data->read();
        lines.for_range(0, lines.size(), [&](std::size_t, const LogData& line) {
            out.push_back(Stored{line.pod(), line.container(), std::string(line.data()),
                                 line.timestamp().has_value()});
        });
        return out;
    }
    // The stored lines of one pod.
    std::vector<std::string> stored_data(const std::string& pod_name) const {
        std::vector<std::string> out;
        for (const auto& s : stored()) {
            if (s.pod == pod_name) {
                out.push_back(s.data);
            }
        }
        return out;
    }
    std::size_t stored_count() const { return stream_->data->read().size(); }

    // The log requests for a pod of namespace "default", in order.
    std::vector<JournalEntry> log_requests(const std::string& pod_name) const {
        return server_->requests_to("/api/v1/namespaces/default/pods/" + pod_name + "/log");
    }

    // How many info records "Closing stream for pod/container: pod/container" were written.
    std::size_t closings(const std::string& pod_name, const std::string& container) const {
        return capture_.count(logging::Level::Info,
                              "Closing stream for pod/container: " + pod_name + "/" + container);
    }

    logging::LogCapture capture_;
    std::atomic<bool> worker_gate_{true};
    std::unique_ptr<FakeApiServer> server_;
    std::unique_ptr<ScopedEnv> kubeconfig_;
    std::unique_ptr<KubeSvc> svc_;
    std::optional<LogStreamData> stream_;
};

} // namespace merovan::test
