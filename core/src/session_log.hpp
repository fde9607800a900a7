// The session log: a bounded list of lines (engine output and session steps) shared by the
// application, the session manager and the output copier threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "poison_mutex.hpp"

// A shared handle: copies see the same lines. A poisoned lock loses lines silently rather than
// failing the engine's copiers or the window that shows them.
class Log {
public:
    static constexpr std::size_t capacity = 400;
    // The most bytes of a line kept: the engine prints whatever its part on the phone sends,
    // which may be one line of any length. A longer line keeps its start and ends in "…".
    static constexpr std::size_t line_max = 4096;
    static constexpr std::string_view cut_mark = "…";

    Log();

    // Drops the oldest line when full; drops `line` itself when the lock is poisoned. A line of
    // more than `line_max` bytes is cut between characters to at most that, the mark included.
    void push(std::string line) const;
    // Oldest first; empty when the lock is poisoned.
    std::vector<std::string> lines() const;
    // Lines pushed so far, dropped ones included: a cheap sign that the lines changed. 0 once the
    // lock is poisoned.
    std::uint64_t pushed() const;
    // The number of lines `lines` would give, without copying them.
    std::size_t size() const;

private:
    friend struct LogProbe;  // lets tests reach the lock
    struct Kept {
        std::deque<std::string> lines;
        std::uint64_t pushed = 0;
    };
    using Lines = PoisonMutex<Kept>;
    std::shared_ptr<Lines> lines_;
};
