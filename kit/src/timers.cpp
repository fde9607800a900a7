// Single-shot timers and loops. Qt's clock is in qt_clock.cpp.
#include "timers.hpp"

#include "application.hpp"

namespace kit {

Timer::Timer(App& app) : clock_(app.clock_handle()) {}

Timer::Timer(Timer&& other) noexcept
    : clock_(std::move(other.clock_)), id_(std::exchange(other.id_, 0)) {}

Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        // Cancels this timer's own pending callback before taking over the other's.
        cancel();
        clock_ = std::move(other.clock_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void Timer::start(Millis delay, std::function<void()> callback) {
    cancel();
    // If the clock is gone, nothing is scheduled and id_ stays 0.
    if (auto clock = clock_.lock()) id_ = clock->schedule(delay, std::move(callback));
}

void Timer::cancel() {
    if (id_ == 0) return;
    // If the clock is gone, only the id is cleared.
    if (auto clock = clock_.lock()) clock->cancel(id_);
    id_ = 0;
}

bool Timer::pending() const {
    auto clock = clock_.lock();
    // Asks the clock, so a timer that has fired reports false even though id_ is still set.
    return id_ != 0 && clock && clock->pending(id_);
}

struct Loop::State {
    App* app;
    Millis period;
    std::function<void(App&)> pass;
    Timer timer;
    bool stopped = false;

    static void arm(const std::shared_ptr<State>& state) {
        state->timer.start(state->period, [weak = std::weak_ptr<State>(state)] {
            auto self = weak.lock();  // keeps the state alive when the pass drops the loop
            if (!self || self->stopped) return;
            self->pass(*self->app);
            // Re-armed only after the pass, so the period counts from the end of the pass. A pass
            // that stops or drops the loop prevents the re-arm.
            if (!self->stopped) arm(self);
        });
    }
    void stop() {
        stopped = true;
        timer.cancel();
    }
};

Loop::Loop(App& app, Millis period, std::function<void(App&)> pass)
    : state_(std::make_shared<State>(State{&app, period, std::move(pass), Timer(app)})) {
    State::arm(state_);
}

Loop::~Loop() {
    // A running pass can still hold the state, so stopped keeps it from re-arming after the Loop
    // has gone.
    if (state_) state_->stop();
}

Loop& Loop::operator=(Loop&& other) noexcept {
    if (this != &other) {
        // Stops this loop's own state before taking over the other's.
        if (state_) state_->stop();
        state_ = std::move(other.state_);
    }
    return *this;
}

}  // namespace kit
