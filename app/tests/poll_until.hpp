// Bounded waiting for tests: re-check a condition until it holds or a generous limit passes.
#pragma once

#include <chrono>
#include <thread>

// Calls `step` (which returns true when done) every few milliseconds, up to `limit`.
template <class Step>
bool poll_until(Step step, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!step()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
