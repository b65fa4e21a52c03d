// The settings object's borrow rule: shared reads together, one writer alone.
#include "config/config.h"

#include <gtest/gtest.h>

namespace merovan {
namespace {

TEST(SharedConfig, CopiesHoldTheSameRecord) {
    const SharedConfig config{default_config()};
    // The copy shares one record with config, so the write made through config below must be
    // visible when read through other.
    const SharedConfig other = config; // a second holder, as the version check is
    {
        // The inner braces end the write borrow before other.borrow() reads, since a read during a
        // write stops the program (see the death test).
        auto c = config.borrow_mut();
        c->context = "kind";
    }
    EXPECT_EQ(other.borrow()->context, "kind");
}

TEST(SharedConfig, SharedBorrowsMayOverlap) {
    const SharedConfig config{default_config()};
    const auto a = config.borrow();
    const auto b = config.borrow();
    // Both read borrows point at the same record, not at separate copies.
    EXPECT_EQ(&*a, &*b);
}

TEST(SharedConfig, BorrowsEndWithTheirScope) {
    const SharedConfig config{default_config()};
    { const auto r = config.borrow(); }
    { const auto w = config.borrow_mut(); }
    // Reusing the settings for writing works only because the earlier read and write guards were
    // released at their closing braces.
    const auto w = config.borrow_mut(); // free again after both
    w->theme = Theme::Dark;
    EXPECT_EQ(w->theme, Theme::Dark);
}

TEST(SharedConfig, ABorrowKeepsTheRecordAliveAfterTheLastHolder) {
    auto config = std::make_unique<SharedConfig>(default_config());
    const auto r = config->borrow();
    // After reset no SharedConfig holds the record any more, yet r still reads it;
    // default_config() yields two saved searches.
    config.reset();
    EXPECT_EQ(r->saved_searches.size(), 2u);
}

using SharedConfigDeathTest = testing::Test;

TEST_F(SharedConfigDeathTest, OverlappingBorrowsStopTheProgram) {
    // The threadsafe style runs each death statement in a re-executed child process, not a plain
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SharedConfig config{AppConfig{}};
    // The message names the borrow already held: a held write refuses both a second write and a
    // read, and a held read refuses a write.
    EXPECT_DEATH(
        {
            const auto a = config.borrow_mut();
            const auto b = config.borrow_mut();
        },
        "settings already borrowed for changing");
    EXPECT_DEATH(
        {
            const auto a = config.borrow_mut();
            const auto b = config.borrow();
        },
        "settings already borrowed for changing");
    EXPECT_DEATH(
        {
            const auto a = config.borrow();
            const auto b = config.borrow_mut();
        },
        "settings already borrowed for reading");
}

} // namespace
} // namespace merovan
