#pragma once
// What every dock tab and the frame share on the UI thread: the context object
// `AppCtx` that the frame lends to each tab every frame, and the message bus
// between tabs (`AppMsg`, `Subscription`). Each subscriber owns one unbounded
// FIFO queue; `publish` puts a copy of the message into every registered
// queue, the publisher's own included, in no defined order. Consumers poll at
// most one message per frame and ignore the kinds they do not act on.
//
//   Subscription sub = ctx.subscribe_updates();          // ids 1, 2, 3, ...
//   ctx.publish(AppMsg::ContextChanged{"prod-eu"});
//   if (auto msg = sub.poll()) {
//       if (const auto* changed = msg->get_if<AppMsg::ContextChanged>()) { ... }
//   }

#include "config/config.h"
#include "platform/async/repaint.h"
#include "platform/async/unbounded_queue.h"
#include "platform/gui/toast_list.h"
#include "types/load_pods_data.h"
#include "types/namespace_data.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace merovan {

class KubeSvc;
// The kinds of dock tab (app_view.h).
enum class ViewType : std::uint8_t;

// The message broadcast between views; kinds in declaration order.
struct AppMsg {
    // The Context tab chose a context (the initial one or the user's pick).
    struct ContextChanged {
        std::string context;
    };
    // The ticked namespaces changed; the selection itself is in AppCtx.
    struct NamespacesChanged {};
    // The Pods tab asks for a new log tab.
    struct LoadPods {
        LoadPodsData data;
    };
    // The user asked to close a tab of this view type (also when it refused).
    struct ViewClosed {
        ViewType view_type{};
    };
    // File > Exit.
    struct Exit {};

    using Value = std::variant<ContextChanged, NamespacesChanged, LoadPods, ViewClosed, Exit>;

    template <class T>
    requires std::is_constructible_v<Value, T&&> AppMsg(T&& message)
        : value(std::forward<T>(message)) {} // NOLINT: implicit by design

    // The message as kind T, or null when it is of another kind.
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value);
    }
    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }

    Value value;
};

// One subscriber's end of the bus: its id and the receiving end of its queue.
// Destroying it closes the queue; later sends to it fail.
struct Subscription {
    std::uint64_t id = 0;
    async::UnboundedReceiver<AppMsg> receiver;
    // Asks the GUI for a frame (may be empty).
    async::RepaintFn repaint;

    // The oldest queued message, or nothing; never waits. Call once per frame.
    // When more messages wait behind it, asks for another frame to take them.
    std::optional<AppMsg> poll() {
        std::optional<AppMsg> msg = receiver.poll();
        if (msg && repaint && receiver.len() > 0) {
            repaint();
        }
        return msg;
    }
};

// The context handed to every view each frame. UI thread only.
struct AppCtx {
    // `repaint` asks the GUI for a frame: a published message is then taken
    // by a following frame without further input (empty: nothing is asked).
    AppCtx(SharedConfig config, std::shared_ptr<KubeSvc> kube_svc, async::RepaintFn repaint = {});
    AppCtx(const AppCtx&) = delete;
    AppCtx& operator=(const AppCtx&) = delete;
    ~AppCtx();

    // Creates a queue, registers its sending end under the next id and hands
    // out the receiving end with that id.
    Subscription subscribe_updates();
    // Removes a subscriber; an id that is not registered changes nothing. The
    // subscriber can still poll what was queued before.
    void unsubscribe(std::uint64_t id);
    // Queues a copy of `msg` for every registered subscriber and asks for a
    // frame. A subscriber whose receiving end is gone stays registered; its
    // failure is logged as "Failed to publish msg: " + the queue's error and
    // the others still get their copies.
    void publish(AppMsg msg);
    // Stores the selected Kubernetes context.
    void set_kube_ctx(std::string name);
    // The next number of the id counter (first 1, never repeated): subscription
    // ids and log tab numbers both come from it.
    std::uint64_t next_id() { return ++last_id; }

    // Asks the GUI for a frame; handed to every subscription.
    async::RepaintFn repaint;
    // Subscriber id to the sending end of its queue.
    std::unordered_map<std::uint64_t, async::UnboundedSender<AppMsg>> subscribers;
    // The settings; borrow for one operation at a time.
    SharedConfig config;
    // The cluster log service with its async runtime (null in tests that need
    // no cluster). AppCtx is its owner: the runtime stops when AppCtx goes.
    std::shared_ptr<KubeSvc> kube_svc;
    // Transient notifications; the frame draws them at the end of every frame.
    gui::ToastList toasts;
    // The selected context; written only through set_kube_ctx.
    std::optional<std::string> kube_ctx;
    // Copies of the namespace entries ticked in the Context tab; absent when
    // none is ticked.
    std::optional<std::vector<NamespaceData>> selected_namespaces;
    // The id counter: incremented before each use.
    std::uint64_t last_id = 0;
    // Open log tabs: +1 when one is opened, -1 on its ViewClosed.
    std::int32_t open_log_views = 0;
};

} // namespace merovan
