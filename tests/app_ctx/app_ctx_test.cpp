// The message bus between views and the tab close rule, without a window.
#include "app_ctx.h"
#include "app_view.h"

#include "platform/logging/log.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace merovan {
namespace {

// The text ends in the same words as the bounded queue's send error.
constexpr std::string_view CLOSED_CHANNEL = "Failed to publish msg: sending on a closed channel";

// A fresh context for each test, so subscription ids start over at 1.
AppCtx make_ctx() {
    return AppCtx{SharedConfig{AppConfig{}}, nullptr};
}

// When there is no message, or it is not ContextChanged, this records a failure and returns an
// empty string, so the caller's comparison fails too instead of dereferencing null.
std::string context_of(const std::optional<AppMsg>& msg) {
    EXPECT_TRUE(msg);
    const auto* changed = msg ? msg->get_if<AppMsg::ContextChanged>() : nullptr;
    EXPECT_NE(changed, nullptr);
    return changed != nullptr ? changed->context : std::string{};
}

TEST(AppCtxBus, IdsStartAtOneAndNeverRepeat) {
    AppCtx ctx = make_ctx();
    std::vector<Subscription> subs;
    for (int i = 0; i < 4; ++i) { // the frame, Context, Pods, main view area
        subs.push_back(ctx.subscribe_updates());
    }
    EXPECT_EQ(subs[0].id, 1u);
    EXPECT_EQ(subs[3].id, 4u);
    // A log tab opened now takes number 5, then subscription 6.
    EXPECT_EQ(ctx.next_id(), 5u);
    EXPECT_EQ(ctx.subscribe_updates().id, 6u);

    // Unsubscribes id 2 and drops the local copy at index 1, which holds id 2.
    ctx.unsubscribe(2);
    subs.erase(subs.begin() + 1);
    const Subscription again = ctx.subscribe_updates();
    EXPECT_EQ(again.id, 7u); // a closed tab's id is not handed out again
    EXPECT_EQ(ctx.last_id, 7u);
    EXPECT_EQ(ctx.subscribers.size(), 5u); // 1, 3, 4, 6 (receiver gone) and 7
}

// The publisher is a subscriber too and receives its own messages. Each poll yields one message in
// publish order, and a fourth poll finds the queue empty.
TEST(AppCtxBus, EverySubscriberAndThePublisherGetACopyOneMessagePerPoll) {
    AppCtx ctx = make_ctx();
    Subscription publisher = ctx.subscribe_updates();
    Subscription other = ctx.subscribe_updates();

    ctx.publish(AppMsg::ContextChanged{"first"});
    ctx.publish(AppMsg::NamespacesChanged{});
    ctx.publish(AppMsg::Exit{});

    for (Subscription* sub : {&publisher, &other}) {
        EXPECT_EQ(context_of(sub->poll()), "first");
        const auto second = sub->poll();
        ASSERT_TRUE(second);
        EXPECT_TRUE(second->is<AppMsg::NamespacesChanged>());
        const auto third = sub->poll();
        ASSERT_TRUE(third);
        EXPECT_TRUE(third->is<AppMsg::Exit>());
        EXPECT_FALSE(sub->poll());
    }
}

TEST(AppCtxBus, EachSubscriberGetsTheWholePayload) {
    AppCtx ctx = make_ctx();
    Subscription a = ctx.subscribe_updates();
    Subscription b = ctx.subscribe_updates();
    Subscription c = ctx.subscribe_updates();

    LoadPodsData request;
    request.since = 1800;
    request.pods.resize(2);
    request.pods[0].name = "api-server-66b4d-x2k4q";
    request.pods[1].name = "web-0";
    request.context = "prod-eu";
    request.previous = true;
    // One publish; each of the three subscribers must see every field, including both pod names.
    ctx.publish(AppMsg::LoadPods{request});

    for (Subscription* sub : {&a, &b, &c}) {
        const auto msg = sub->poll();
        ASSERT_TRUE(msg);
        const auto* load = msg->get_if<AppMsg::LoadPods>();
        ASSERT_NE(load, nullptr);
        EXPECT_EQ(load->data.since, 1800);
        ASSERT_EQ(load->data.pods.size(), 2u);
        EXPECT_EQ(load->data.pods[0].name, "api-server-66b4d-x2k4q");
        EXPECT_EQ(load->data.pods[1].name, "web-0");
        EXPECT_EQ(load->data.context, "prod-eu");
        EXPECT_TRUE(load->data.previous);
    }
}

TEST(AppCtxBus, PublishingWithoutSubscribersDoesNothing) {
    AppCtx ctx = make_ctx();
    // No record may reach the capture, since with nobody subscribed there is no receiver to fail.
    const logging::LogCapture capture;
    ctx.publish(AppMsg::ContextChanged{"x"});
    EXPECT_TRUE(capture.records().empty());
}

TEST(AppCtxBus, ADroppedReceiverIsLoggedAndTheOthersStillReceive) {
    AppCtx ctx = make_ctx();
    Subscription before = ctx.subscribe_updates();
    std::optional<Subscription> dropped{ctx.subscribe_updates()};
    Subscription after = ctx.subscribe_updates();
    // The id stays in ctx.subscribers while its receiving end is destroyed.
    dropped.reset(); // destroyed without unsubscribing

    const logging::LogCapture capture;
    ctx.publish(AppMsg::ContextChanged{"one"});
    ctx.publish(AppMsg::ContextChanged{"two"});

    // The error is logged on each publish, not once in total, because the dead receiver is tried
    // every time.
    EXPECT_EQ(capture.count(logging::Level::Error, CLOSED_CHANNEL), 2u); // once per publish
    EXPECT_EQ(capture.records().size(), 2u);
    EXPECT_EQ(ctx.subscribers.count(2), 1u); // stays registered
    // The failure for id 2 does not stop delivery to ids 1 and 3.
    for (Subscription* sub : {&before, &after}) {
        EXPECT_EQ(context_of(sub->poll()), "one");
        EXPECT_EQ(context_of(sub->poll()), "two");
    }
}

TEST(AppCtxBus, AnUnsubscribedQueueDrainsWhatItHadAndGetsNothingNew) {
    AppCtx ctx = make_ctx();
    Subscription sub = ctx.subscribe_updates();
    Subscription other = ctx.subscribe_updates();
    ctx.publish(AppMsg::ContextChanged{"queued"});

    ctx.unsubscribe(sub.id);
    ctx.unsubscribe(sub.id); // already gone: no change
    ctx.unsubscribe(99);     // never registered: no change
    // Only other's subscription is left.
    EXPECT_EQ(ctx.subscribers.size(), 1u);

    const logging::LogCapture capture;
    ctx.publish(AppMsg::ContextChanged{"later"});
    // Nothing is logged, because an unsubscribed queue is not sent to, unlike a receiver that was
    // dropped but is still registered.
    EXPECT_TRUE(capture.records().empty());
    // The message queued before unsubscribing can still be polled.
    EXPECT_EQ(context_of(sub.poll()), "queued");
    EXPECT_FALSE(sub.poll());
    EXPECT_EQ(context_of(other.poll()), "queued");
    EXPECT_EQ(context_of(other.poll()), "later");
}

// Only the last set_kube_ctx counts; the other fields keep the defaults of a fresh context.
TEST(AppCtxState, SetKubeCtxReplacesTheContext) {
    AppCtx ctx = make_ctx();
    EXPECT_FALSE(ctx.kube_ctx);
    ctx.set_kube_ctx("a");
    ctx.set_kube_ctx("b");
    EXPECT_EQ(ctx.kube_ctx, "b");
    EXPECT_FALSE(ctx.selected_namespaces);
    EXPECT_EQ(ctx.open_log_views, 0);
    EXPECT_TRUE(ctx.toasts.empty());
}

// A tab that answers close requests as told and notes what its own queue held
// when it was asked.
class FakeView final : public AppView {
public:
    // Holds its own subscription so that on_close can see what the bus queued for it.
    FakeView(ViewType type, bool answer, Subscription sub)
        : type_(type), answer_(answer), sub_(std::move(sub)) {}

    ViewType view_type() const override { return type_; }
    void show(AppCtx& /*ctx*/) override { ++shown; }
    std::string title() const override { return "Fake"; }
    // Unsubscribes, then polls once; finding ViewClosed here shows the viewer published it before
    // calling on_close.
    bool on_close(AppCtx& ctx) override {
        ctx.unsubscribe(sub_.id); // as the Context, Pods and log tabs do
        const auto msg = sub_.poll();
        const auto* closed = msg ? msg->get_if<AppMsg::ViewClosed>() : nullptr;
        // Empty when the queue was empty or its first message was something else.
        closed_type_seen =
            closed != nullptr ? std::optional<ViewType>{closed->view_type} : std::nullopt;
        return answer_;
    }

    int shown = 0;
    std::optional<ViewType> closed_type_seen;

private:
    ViewType type_;
    bool answer_;
    Subscription sub_;
};

// One parameter set: the kind of tab and what its on_close answers.
struct CloseCase {
    ViewType view_type;
    bool answer;
};

class TabViewerClose : public testing::TestWithParam<CloseCase> {};

TEST_P(TabViewerClose, PublishesViewClosedFirstThenGivesTheTabsAnswer) {
    AppCtx ctx = make_ctx();
    Subscription frame = ctx.subscribe_updates();
    FakeView view{GetParam().view_type, GetParam().answer, ctx.subscribe_updates()};
    TabViewer viewer{ctx};

    // The viewer's result is the tab's own answer, whichever it is.
    EXPECT_EQ(viewer.on_close(view), GetParam().answer);
    EXPECT_EQ(view.closed_type_seen, GetParam().view_type); // queued before on_close ran
    const auto msg = frame.poll();
    ASSERT_TRUE(msg);
    const auto* closed = msg->get_if<AppMsg::ViewClosed>();
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->view_type, GetParam().view_type);
    // Exactly one ViewClosed reaches the frame.
    EXPECT_FALSE(frame.poll());
    // The fake tab's subscription is gone, leaving only the frame's.
    EXPECT_EQ(ctx.subscribers.size(), 1u);
}

// Both answers for log tabs, plus a refusal and an acceptance from other kinds of tab.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TabViewerClose,
    testing::Values(CloseCase{ViewType::LogsPlaceholder, false}, // the placeholder stays
                    CloseCase{ViewType::Log, false},             // the last log tab stays
                    CloseCase{ViewType::Log, true}, CloseCase{ViewType::SavedSearches, true}));

TEST(TabViewer, DrawsAndTitlesThroughTheTab) {
    AppCtx ctx = make_ctx();
    FakeView view{ViewType::Pods, true, ctx.subscribe_updates()};
    TabViewer viewer{ctx};
    // Each ui call runs the tab's show once.
    viewer.ui(view);
    viewer.ui(view);
    EXPECT_EQ(view.shown, 2);
    EXPECT_EQ(viewer.title(view), "Fake");
}

// A tab that keeps the interface's defaults.
class PlainView final : public AppView {
public:
    // Overrides just these three members, leaving update and on_close to AppView.
    ViewType view_type() const override { return ViewType::SavedSearches; }
    void show(AppCtx& /*ctx*/) override {}
    std::string title() const override { return "Saved searches"; }
};

TEST(AppView, DefaultsAcceptTheCloseAndDiscardMessages) {
    AppCtx ctx = make_ctx();
    PlainView view;
    view.update(AppMsg::Exit{});
    // The default update accepts a message without effect here, and the default on_close accepts
    // the close.
    EXPECT_TRUE(view.on_close(ctx));
}

} // namespace
} // namespace merovan
