#pragma once
// Runs coroutines to completion on an io_context of the test's own.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace merovan::test {

// Runs every task on a strand of its own over `threads` threads; the results
// in the order of the tasks.
template <class T>
std::vector<T> run_all(std::vector<boost::asio::awaitable<T>> tasks, int threads) {
    boost::asio::io_context io;
    std::vector<std::optional<T>> out(tasks.size());
    std::mutex error_mutex;
    std::exception_ptr error;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        boost::asio::co_spawn(
            boost::asio::make_strand(io),
            [&out, i, t = std::move(tasks[i])]() mutable -> boost::asio::awaitable<void> {
                out[i].emplace(co_await std::move(t));
            },
            [&error, &error_mutex](std::exception_ptr e) {
                if (e) {
                    const std::lock_guard lock(error_mutex);
                    error = e;
                }
            });
    }
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) {
        pool.emplace_back([&io] { io.run(); });
    }
    io.run();
    for (auto& t : pool) {
        t.join();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    std::vector<T> results;
    for (auto& o : out) {
        results.push_back(std::move(*o));
    }
    return results;
}

// Runs `task` on a fresh io_context with `threads` threads and returns its result.
template <class T>
T run_async(boost::asio::awaitable<T> task, int threads = 1) {
    std::vector<boost::asio::awaitable<T>> tasks;
    tasks.push_back(std::move(task));
    return std::move(run_all(std::move(tasks), threads).front());
}

} // namespace merovan::test
