// Waiting in tests for something that another thread or process makes true, without a fixed
// sleep: polls often, gives up only after a deadline far beyond any normal run.
#pragma once

#include <chrono>
#include <thread>

template <class Condition>
bool eventually(Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}
