#include "platform/gui/toast_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

} // namespace
} // namespace merovan::gui
