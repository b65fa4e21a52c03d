/*
 * Runs async tasks on a pool of threads that share one io_context. create starts the threads, and
 * each one loops in run. spawn gives every task its own strand, so the steps of one task never run
 * at the same time, and it logs any exception that ends the task. The work guard keeps the threads
 * serving while no handler is queued; the destructor drops it, stops the context and joins every
 * thread.
 */
#include "platform/async/runtime.h"

#include "platform/logging/log.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

namespace merovan::async {

namespace asio = boost::asio;

namespace {

const logging::Logger log{"merovan::async"};

// Logs the exception that ended a task or a handler.
void log_exception(const char* what_failed, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        log.error("{}: {}", what_failed, e.what());
    } catch (...) {
        log.error("{}: unknown exception", what_failed);
    }
}

} // namespace

struct Runtime::Impl {
    // The thread count becomes the io_context's concurrency hint.
    explicit Impl(std::size_t concurrency) : context(static_cast<int>(concurrency)) {}

    asio::io_context context;
    // Keeps run() going while every task waits on something outside Asio.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{
        context.get_executor()};
    std::vector<std::thread> threads;

    // Dropping the guard and stopping the context make every run() return, so the joins below can
    // finish.
    void stop_and_join() {
        work.reset();
        context.stop();
        for (auto& thread : threads) {
            thread.join();
        }
        threads.clear();
    }

    void run() {
        for (;;) {
            // run() returns normally only when the context is stopped or out of work. An exception
            // thrown by a handler leaves run(), and the loop enters it again.
            try {
                context.run();
                return;
            } catch (...) {
                // A plain handler threw; the thread carries on serving.
                log_exception("Runtime handler failed", std::current_exception());
            }
        }
    }
};

Result<std::unique_ptr<Runtime>> Runtime::create(std::size_t threads) {
    if (threads == 0) {
        // hardware_concurrency may report 0, so at least one thread is started.
        threads = std::max(1U, std::thread::hardware_concurrency());
    }
    std::unique_ptr<Impl> impl;
    try {
        impl = std::make_unique<Impl>(threads);
        for (std::size_t i = 0; i < threads; ++i) {
            impl->threads.emplace_back([raw = impl.get()] { raw->run(); });
        }
    } catch (const std::exception& e) {
        // When a thread fails to start, the threads already started are stopped and joined before
        // the error is returned, because destroying a joinable std::thread terminates the program.
        if (impl) {
            impl->stop_and_join();
        }
        return fail(e.what());
    }
    return std::make_unique<Runtime>(PrivateTag{}, std::move(impl));
}

Runtime::Runtime(PrivateTag /*unused*/, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Runtime::~Runtime() {
    impl_->stop_and_join();
    // impl_ goes next: destroying the io_context destroys the suspended tasks.
}

void Runtime::spawn(asio::awaitable<void> task) {
    asio::co_spawn(asio::make_strand(impl_->context), std::move(task),
                   [](const std::exception_ptr& error) {
                       if (error) {
                           log_exception("Task failed", error);
                       }
                   });
}

asio::any_io_executor Runtime::executor() const {
    return impl_->context.get_executor();
}

std::size_t Runtime::thread_count() const {
    return impl_->threads.size();
}

} // namespace merovan::async
