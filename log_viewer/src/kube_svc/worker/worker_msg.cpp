/*
 * Builds log lines that carry a source of their own, and wraps the queue's bounded sender in a
 * shared Impl. Copies of a WorkSender therefore share one sender, and the header only needs the
 * queue type declared ahead.
 */
#include "kube_svc/worker/worker_msg.h"

#include "platform/async/bounded_queue.h"

#include <utility>

namespace merovan {

// Each call makes a new shared source, so a line made here never shares its source with a stream
// task's lines.
LogLine LogLine::make(std::string pod, std::string container, std::string line) {
    return LogLine{
        std::make_shared<const LineSource>(LineSource{std::move(pod), std::move(container)}),
        std::move(line)};
}

struct WorkSender::Impl {
    explicit Impl(async::BoundedSender<WorkerMsg> s) : sender(std::move(s)) {}
    async::BoundedSender<WorkerMsg> sender;
};

// The shared Impl keeps the one sender alive until the last WorkSender copy goes.
WorkSender::WorkSender(async::BoundedSender<WorkerMsg> sender)
    : impl_(std::make_shared<Impl>(std::move(sender))) {}

WorkSender::~WorkSender() = default;
WorkSender::WorkSender(const WorkSender&) = default;
WorkSender& WorkSender::operator=(const WorkSender&) = default;

Result<void> WorkSender::blocking_send(WorkerMsg msg) const {
    return impl_->sender.blocking_send(std::move(msg));
}

std::size_t WorkSender::len() const {
    return impl_->sender.len();
}

} // namespace merovan
