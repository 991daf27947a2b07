// Waiting in tests for what another thread does. Every wait has a deadline, so a wait that is never
// answered fails its test with a message instead of hanging until CTest's timeout.
#pragma once

#include <chrono>
#include <thread>

namespace zv::test {

// Far beyond what any wait of the suite needs on a loaded machine, far below CTest's timeout.
inline constexpr std::chrono::seconds WaitLimit{60};

// Polls `done` until it holds or `limit` has passed and returns whether it held. Between the polls
// runs `between` (the waiting thread's own duty, such as running queued reports) and pauses briefly,
// so that the wait leaves the processor to the threads it waits for.
template <class Done, class Between>
bool WaitUntil(Done&& done, Between&& between, std::chrono::steady_clock::duration limit = WaitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return done();
        }
        between();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

template <class Done>
bool WaitUntil(Done&& done, std::chrono::steady_clock::duration limit = WaitLimit) {
    return WaitUntil(
        done, [] {}, limit);
}

}  // namespace zv::test
