#pragma once
// The async runtime: a multi-threaded Boost.Asio io_context (I/O and timers)
// on which detached C++20 coroutine tasks run.
//
//   auto runtime = merovan::async::Runtime::create();
//   if (!runtime) { ... runtime.error().message ... }
//   (*runtime)->spawn(list_namespaces(context, std::move(promise_tx)));

#include "platform/base/result.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <memory>

namespace merovan::async {

class Runtime {
public:
    // Starts the runtime with `threads` worker threads (0: one per hardware
    // thread). Fails with an error value when its threads cannot be started.
    static Result<std::unique_ptr<Runtime>> create(std::size_t threads = 0);

    // Stops the runtime: tasks that have not finished are dropped at their
    // next suspension point, then the worker threads are joined. Must not be
    // called on one of the runtime's own threads.
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Starts `task` detached, on a strand of its own (so the branches of its
    // `||` and `&&` never run at the same time). Callable from any thread. An
    // exception that escapes the task is logged and ends that task only.
    void spawn(boost::asio::awaitable<void> task);

    // The executor of the io_context, for timers, sockets and co_spawn.
    boost::asio::any_io_executor executor() const;

    // The number of worker threads.
    std::size_t thread_count() const;

    struct Impl;
    struct PrivateTag {};
    // Used by create() only.
    Runtime(PrivateTag, std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace merovan::async
