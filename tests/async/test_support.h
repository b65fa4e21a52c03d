#pragma once
// Runs coroutines on a Runtime from a test's main thread, with generous
// time-outs so a hang fails the test instead of the whole run.

#include "platform/async/runtime.h"
#include "tests/support/wait.h"

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>

namespace merovan::async::test {

inline constexpr auto TIMEOUT = std::chrono::seconds(30);

// Starts `task` on the runtime; the future gives its result or exception.
template <class T>
std::future<T> start(Runtime& runtime, boost::asio::awaitable<T> task) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    runtime.spawn([](boost::asio::awaitable<T> t,
                     std::shared_ptr<std::promise<T>> p) -> boost::asio::awaitable<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                p->set_value();
            } else {
                p->set_value(co_await std::move(t));
            }
        } catch (...) {
            p->set_exception(std::current_exception());
        }
    }(std::move(task), promise));
    return future;
}

// Waits for the future and gives its value; throws when it does not come.
template <class T>
T get(std::future<T>& future) {
    if (future.wait_for(TIMEOUT) != std::future_status::ready) {
        throw std::runtime_error("timed out waiting for a task");
    }
    return future.get();
}

// Runs `task` on the runtime and gives its result.
template <class T>
T run(Runtime& runtime, boost::asio::awaitable<T> task) {
    auto future = start(runtime, std::move(task));
    return get(future);
}

using merovan::test::eventually;

// A runtime for one test.
inline std::unique_ptr<Runtime> make_runtime(std::size_t threads = 4) {
    auto runtime = Runtime::create(threads);
    if (!runtime) {
        throw std::runtime_error(runtime.error().message);
    }
    return std::move(runtime).value();
}

} // namespace merovan::async::test
