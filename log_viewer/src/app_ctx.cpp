/*
 * Implements the AppCtx message bus: each subscription registers a queue's sending end under a
 * fresh id, and publish copies a message into every registered queue, then asks for one frame.
 */
#include "app_ctx.h"

#include "platform/logging/log.h"

namespace merovan {
namespace {

const logging::Logger log{"merovan::app_view"};

} // namespace

AppCtx::AppCtx(SharedConfig shared_config, std::shared_ptr<KubeSvc> svc,
               async::RepaintFn repaint_fn)
    : repaint(std::move(repaint_fn)), config(std::move(shared_config)), kube_svc(std::move(svc)) {}

AppCtx::~AppCtx() = default;

Subscription AppCtx::subscribe_updates() {
    auto [sender, receiver] = async::make_unbounded_queue<AppMsg>();
    const std::uint64_t id = next_id();
    subscribers.insert_or_assign(id, std::move(sender));
    return Subscription{id, std::move(receiver), repaint};
}

void AppCtx::unsubscribe(std::uint64_t id) {
    subscribers.erase(id);
}

void AppCtx::publish(AppMsg msg) {
    for (const auto& [id, sender] : subscribers) {
        // A failed send is only logged; the sender stays registered and the loop goes on to the
        // others.
        if (auto sent = sender.send(msg); !sent) {
            log.error("Failed to publish msg: {}", sent.error().message);
        }
    }
    // Asked once per publish, after all sends, even with no subscribers.
    if (repaint) {
        repaint();
    }
}

void AppCtx::set_kube_ctx(std::string name) {
    kube_ctx = std::move(name);
}

} // namespace merovan
