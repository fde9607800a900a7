// The root view inside a kit application: the poll loop on the kit's clock, the road of a Start
// click to a live session with the fake tools, and the quit hook that stops it.
#include <gtest/gtest.h>

#include <algorithm>

#include "../../core/tests/test_support.hpp"
#include "app.hpp"
#include "application.hpp"
#include "virtual_clock.hpp"
#include "wait.hpp"

namespace {

using namespace std::chrono_literals;

struct VirtualApp {
    kit::App app;
    std::shared_ptr<kit::VirtualClock> clock = std::make_shared<kit::VirtualClock>();
    VirtualApp() { app.use_clock(clock); }
};

TEST(PollLoop, TicksEvery150msAndEndsWithTheView) {
    test_support::FakeTools tools;
    VirtualApp v;
    auto view = Pocketglass::create(v.app);
    v.clock->advance(149ms);
    EXPECT_FALSE(view->last_refresh.has_value());
    v.clock->advance(1ms);
    EXPECT_TRUE(view->last_refresh.has_value()) << "the first pass starts a listing";
    view.reset();
    EXPECT_EQ(v.clock->scheduled(), 0u);
}

TEST(PollLoop, StartedSessionGoesLiveAndQuitStopsIt) {
    test_support::FakeTools tools;
    tools.add_phone("A", "device", "product:p model:Pixel_8 device:d");
    VirtualApp v;
    auto view = Pocketglass::create(v.app);
    auto tick_until = [&](auto done) {
        return wait_until([&] {
            view->tick(v.app);
            return done();
        });
    };
    ASSERT_TRUE(tick_until([&] { return view->profiles.contains("A"); }));
    ASSERT_EQ(view->selected, "A");

    view->start_for("A", Mode::Mirror);
    ASSERT_TRUE(view->launching.has_value());
    ASSERT_TRUE(tick_until([&] { return !view->launching; }));
    EXPECT_EQ(view->status, (std::pair<bool, std::string>{true, "Session started."}));
    ASSERT_TRUE(tick_until([&] { return view->running == std::vector<std::string>{"A"}; }));
    EXPECT_EQ(view->snapshot().at(0).live, true);

    v.app.quit();
    auto lines = view->log.lines();
    EXPECT_NE(std::ranges::find(lines, "Session stopped for A."), lines.end());
}

}  // namespace
