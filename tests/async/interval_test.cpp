#include "platform/async/interval.h"

#include "test_support.h"

#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace merovan::async {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = IntervalTimer::Clock;
using test::make_runtime;

constexpr auto PERIOD = 200ms;

TEST(IntervalTimer, FirstTickComesAtOnce) {
    auto runtime = make_runtime(2);
    // With an hour-long period only an immediate first tick can finish.
    test::run(*runtime, []() -> asio::awaitable<void> {
        IntervalTimer ticker{co_await asio::this_coro::executor, 1h};
        const auto start = ticker.next_due();
        co_await ticker.tick();
        EXPECT_EQ(ticker.next_due(), start + 1h);
    }());
}

TEST(IntervalTimer, KeepsAFixedScheduleAndCatchesUpMissedTicks) {
    auto runtime = make_runtime(2);
    struct Seen {
        Clock::duration catch_up;
        int missed;
        Clock::duration late_by;
    };
    const auto seen = test::run(*runtime, []() -> asio::awaitable<Seen> {
        IntervalTimer ticker{co_await asio::this_coro::executor, PERIOD};
        const auto start = ticker.next_due();
        co_await ticker.tick();
        co_await ticker.tick(); // a real wait of one period
        EXPECT_GE(Clock::now(), start + PERIOD);
        EXPECT_EQ(ticker.next_due(), start + 2 * PERIOD);

        std::this_thread::sleep_for(5 * PERIOD); // busy: several ticks fall due
        const auto woke = Clock::now();
        int missed = 0;
        while (ticker.next_due() <= woke) {
            co_await ticker.tick();
            ++missed;
        }
        const auto catch_up = Clock::now() - woke;
        // Back on schedule: the next tick waits for its own due time.
        const auto due = ticker.next_due();
        co_await ticker.tick();
        co_return Seen{catch_up, missed, Clock::now() - due};
    }());
    EXPECT_GE(seen.missed, 5);
    // Missed ticks come at once; one period each would take a second.
    EXPECT_LT(seen.catch_up, 3 * PERIOD);
    EXPECT_GE(seen.late_by, 0ms);
}

TEST(SleepFor, WaitsAtLeastTheDuration) {
    auto runtime = make_runtime(2);
    const auto start = Clock::now();
    test::run(*runtime, sleep_for(30ms));
    EXPECT_GE(Clock::now() - start, 30ms);
}

} // namespace
} // namespace merovan::async
