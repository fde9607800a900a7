// Waiting in tests for what another thread, a process or the event loop makes true, without a
// fixed sleep: every test waits through this one loop.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

struct Wait {
    // Only keeps a broken test from hanging: far beyond what a passing run needs, even a
    // sanitizer build on a machine busy with the whole suite.
    std::chrono::milliseconds limit = std::chrono::seconds(30);
    // The sleep between tries.
    std::chrono::milliseconds interval = std::chrono::milliseconds(5);
    // Done between tries instead of the sleep (a Qt test runs the event loop there).
    std::function<void()> between;
};

// Tries `holds` until it is true or `wait.limit` has passed; whether it came true. The last try
// comes after the limit, however long a try or the step between takes.
inline bool wait_until(const std::function<bool()>& holds, const Wait& wait = {}) {
    const auto deadline = std::chrono::steady_clock::now() + wait.limit;
    while (true) {
        const bool last = std::chrono::steady_clock::now() >= deadline;
        if (holds()) return true;
        if (last) return false;
        if (wait.between) wait.between();
        else std::this_thread::sleep_for(wait.interval);
    }
}
