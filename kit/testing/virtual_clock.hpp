// Time that moves only when a test says so: a Clock for App::use_clock, so that timers and loops
// run when a test advances it instead of when Qt's timers fire.
#pragma once

#include <cstddef>
#include <map>
#include <utility>

#include "timers.hpp"

namespace kit {

class VirtualClock : public Clock {
public:
    Id schedule(Millis delay, std::function<void()> callback) override;
    void cancel(Id id) override;
    bool pending(Id id) const override;

    Millis now() const { return now_; }
    // Moves time forward by `duration`, running every callback that falls due on the way, in
    // order of due time; a callback scheduled on the way runs too when it falls due in time.
    void advance(Millis duration);
    // Moves time forward without running anything: a callback that "takes" this long.
    void spend(Millis duration) { now_ += duration; }
    std::size_t scheduled() const { return queue_.size(); }

private:
    Millis now_{0};
    Id next_id_ = 1;
    std::map<std::pair<Millis, Id>, std::function<void()>> queue_;
};

}  // namespace kit
