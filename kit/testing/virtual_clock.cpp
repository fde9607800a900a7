// The virtual clock's queue: callbacks by due time, then by the order they were scheduled.
#include "virtual_clock.hpp"

#include <algorithm>

namespace kit {

Clock::Id VirtualClock::schedule(Millis delay, std::function<void()> callback) {
    auto id = next_id_++;
    // Ties on due time fall to the id, which only grows, so they run in scheduling order; a
    // negative delay is due now.
    queue_.emplace(std::pair{now_ + std::max(delay, Millis{0}), id}, std::move(callback));
    return id;
}

void VirtualClock::cancel(Id id) {
    std::erase_if(queue_, [id](const auto& entry) { return entry.first.second == id; });
}

bool VirtualClock::pending(Id id) const {
    return std::any_of(queue_.begin(), queue_.end(),
                       [id](const auto& entry) { return entry.first.second == id; });
}

void VirtualClock::advance(Millis duration) {
    auto end = now_ + duration;
    while (!queue_.empty() && queue_.begin()->first.first <= end) {
        auto due = queue_.begin();
        // The max keeps time from going back when a callback's spend has already moved now_ past
        // this due time.
        now_ = std::max(now_, due->first.first);
        // Taken out and erased before it runs, so the callback may schedule or cancel without
        // breaking the loop.
        auto callback = std::move(due->second);
        queue_.erase(due);
        callback();
    }
    now_ = std::max(now_, end);
}

}  // namespace kit
