#include "platform/gui/toast_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace merovan::gui {
namespace {

using Seconds = std::chrono::duration<double>;

Toast info(std::string caption, double seconds) {
    return Toast{ToastKind::Info, std::move(caption), Seconds{seconds}, true};
}

TEST(ToastList, KeepsOrderAndDropsEachOnceItsTimeHasPassed) {
    ToastList list;
    list.add(info("first", 1.0));
    list.add(Toast{ToastKind::Error, "second", Seconds{3.5}, false});
    list.advance(Seconds{0.0}); // the frame that first shows them
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.toasts()[0].toast.caption, "first");
    EXPECT_EQ(list.toasts()[1].toast.kind, ToastKind::Error);
    EXPECT_LT(list.toasts()[0].id, list.toasts()[1].id);

    list.advance(Seconds{0.75});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_DOUBLE_EQ(list.toasts()[0].remaining_fraction(), 0.25);

    list.advance(Seconds{0.25});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.toasts()[0].toast.caption, "second");

    list.advance(Seconds{2.5});
    EXPECT_TRUE(list.empty());
}

// An idle window draws no frames; the first frame after a long pause must not
// count that pause against a toast raised just before it.
TEST(ToastList, TimeBeforeTheFirstFrameDoesNotCount) {
    ToastList list;
    list.add(info("raised while idle", 3.5));
    list.advance(Seconds{20.0});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_DOUBLE_EQ(list.toasts()[0].remaining_fraction(), 1.0);
    list.advance(Seconds{3.0});
    EXPECT_EQ(list.size(), 1u);
    list.advance(Seconds{0.5});
    EXPECT_TRUE(list.empty());
}

TEST(ToastList, DurationsThatAreNotPositiveNeverStay) {
    for (double d : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        ToastList list;
        list.add(info("x", d));
        EXPECT_DOUBLE_EQ(list.toasts()[0].remaining_fraction(), 0.0) << d;
        list.advance(Seconds{0.0});
        EXPECT_TRUE(list.empty()) << d;
    }
}

// Toasts posted from other threads come into the list, each once and in the
// order each thread posted them, when the list takes them in; the inbox
// outlives its list.
TEST(ToastList, TakesInWhatOtherThreadsPosted) {
    constexpr int THREADS = 4;
    constexpr int EACH = 200;
    ToastList list;
    {
        std::vector<std::thread> posters;
        for (int t = 0; t < THREADS; ++t) {
            posters.emplace_back([inbox = list.inbox(), t] {
                for (int i = 0; i < EACH; ++i) {
                    inbox->post(info(std::to_string(t) + " " + std::to_string(i), 1.0));
                }
            });
        }
        // Taking in while they post.
        for (int round = 0; round < 50; ++round) {
            list.take_posted();
        }
        for (std::thread& poster : posters) {
            poster.join();
        }
    }
    list.take_posted();
    ASSERT_EQ(list.size(), static_cast<std::size_t>(THREADS * EACH));
    std::vector<int> next(THREADS, 0);
    for (const ShownToast& shown : list.toasts()) {
        const std::string& caption = shown.toast.caption;
        const int t = std::stoi(caption.substr(0, caption.find(' ')));
        EXPECT_EQ(caption, std::to_string(t) + " " + std::to_string(next[t]));
        ++next[t];
    }
    list.take_posted();
    EXPECT_EQ(list.size(), static_cast<std::size_t>(THREADS * EACH)) << "taken in once";

    std::shared_ptr<ToastInbox> inbox;
    {
        ToastList gone;
        inbox = gone.inbox();
    }
    inbox->post(info("after the list", 1.0));
    EXPECT_EQ(inbox->take().size(), 1u);
}

} // namespace
} // namespace merovan::gui
