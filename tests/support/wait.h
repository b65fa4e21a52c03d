#pragma once
// Waiting in tests for something another thread or process does.

#include <chrono>
#include <thread>

namespace merovan::test {

// Long enough for a loaded machine running sanitized tests in parallel.
inline constexpr auto WAIT = std::chrono::seconds(120);

// Polls `condition` every few milliseconds until it holds (true) or `limit`
// has passed (false).
template <class F>
bool eventually(F condition, std::chrono::steady_clock::duration limit = WAIT) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Draws frames with `frame` until `done` holds after one (true) or `limit`
// has passed (false): for a GUI that waits on another thread or process.
template <class Frame, class Done>
bool frames_until(Frame frame, Done done, std::chrono::steady_clock::duration limit = WAIT) {
    return eventually(
        [&] {
            frame();
            return done();
        },
        limit);
}

} // namespace merovan::test
