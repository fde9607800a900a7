// Foreground timers on the UI thread: a clock that runs callbacks after a delay (Qt's timers, or
// the virtual clock of the kit's test helpers), single-shot timers and loops that wait a period
// after the end of each pass.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace kit {

class App;

using Millis = std::chrono::milliseconds;

// Runs callbacks on the UI thread after a delay. Entries due at the same time run in the order
// they were scheduled.
class Clock {
public:
    using Id = std::uint64_t;  // never 0
    virtual ~Clock() = default;
    virtual Id schedule(Millis delay, std::function<void()> callback) = 0;
    virtual void cancel(Id id) = 0;  // unknown or fired ids are ignored
    virtual bool pending(Id id) const = 0;
};

// The clock of the running application: Qt's precise timers on the UI thread's event loop.
std::shared_ptr<Clock> make_qt_clock();

// A single-shot timer: `start` arms it (replacing a pending callback), dropping it cancels.
class Timer {
public:
    Timer() = default;
    explicit Timer(App& app);
    explicit Timer(std::weak_ptr<Clock> clock) : clock_(std::move(clock)) {}
    ~Timer() { cancel(); }
    Timer(Timer&& other) noexcept;
    Timer& operator=(Timer&& other) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start(Millis delay, std::function<void()> callback);
    void cancel();
    bool pending() const;

private:
    std::weak_ptr<Clock> clock_;
    Clock::Id id_ = 0;
};

// Waits `period`, runs the pass, and again, for as long as it lives: the wait starts when a pass
// ends, so a slow pass pushes the next one back. Dropping it (also during a pass) stops it.
class Loop {
public:
    Loop(App& app, Millis period, std::function<void(App&)> pass);
    ~Loop();
    Loop(Loop&&) noexcept = default;
    Loop& operator=(Loop&&) noexcept;
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace kit
