// A root view for tests: an isolated home with the fake tools on PATH, a manual clock, and
// helpers that drive `tick` until a task's outcome has been taken.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "../../core/tests/test_support.hpp"
#include "app.hpp"
#include "application.hpp"
#include "wait.hpp"

class RootViewTest : public ::testing::Test {
protected:
    using Instant = Pocketglass::Instant;

    test_support::FakeTools tools;
    kit::App app;
    Instant clock = Instant{} + std::chrono::hours(1);
    std::shared_ptr<Pocketglass> view = std::make_shared<Pocketglass>([this] { return clock; });

    void advance(std::chrono::milliseconds by) { clock += by; }
    void tick() { view->tick(app); }
    // Ticks until `done` holds (bounded by wait_until's limit).
    template <class Done>
    void tick_until(Done done) {
        ASSERT_TRUE(wait_until([&] {
            tick();
            return done();
        }));
    }
    // Starts a phone listing (the clock moves past the 2 s rule) and ticks until it is taken.
    void run_listing() {
        advance(std::chrono::seconds(3));
        tick();
        tick_until([&] { return !view->devices_task; });
    }
};
