// The session log: a bounded list of lines (engine output and session steps) shared by the
// application, the session manager and the output copier threads.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "poison_mutex.hpp"

// A shared handle: copies see the same lines. A poisoned lock loses lines silently rather than
// failing the engine's copiers or the window that shows them.
class Log {
public:
    static constexpr std::size_t capacity = 400;

    Log();

    // Drops the oldest line when full; drops `line` itself when the lock is poisoned.
    void push(std::string line) const;
    // Oldest first; empty when the lock is poisoned.
    std::vector<std::string> lines() const;

private:
    friend struct LogProbe;  // lets tests reach the lock
    using Lines = PoisonMutex<std::deque<std::string>>;
    std::shared_ptr<Lines> lines_;
};
