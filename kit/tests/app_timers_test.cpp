// Foreground timers and loops on a virtual clock, Qt's clock, posting to the UI thread and the
// background executor.
#include <QApplication>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "app_test_support.hpp"
#include "no_threads.hpp"
#include "timers.hpp"
#include "virtual_clock.hpp"
#include "wait.hpp"

namespace {

using namespace std::chrono_literals;
using kit::Millis;

// Each case schedules numbered callbacks, advances the clock once and checks which ran and in what
// order. Equal delays run in the order they were scheduled (2 before 3, both at 100 ms). A
// callback due at 300 ms has not run after 299 ms. A -5 ms delay runs after the 0 ms callback
// scheduled before it, so a negative delay keeps its place like a zero one. now() must end at the
// advanced amount even when nothing was scheduled.
TEST(VirtualClock, RunsCallbacksInDueOrder) {
    struct Case {
        std::vector<std::pair<int, Millis>> scheduled;  // name, delay
        Millis advance;
        std::vector<int> ran;
    };
    const Case cases[] = {
        {{{1, 300ms}, {2, 100ms}, {3, 100ms}}, 300ms, {2, 3, 1}},
        {{{1, 300ms}, {2, 100ms}}, 299ms, {2}},
        {{{1, 0ms}, {2, -5ms}}, 0ms, {1, 2}},
        {{}, 1000ms, {}},
    };
    for (const auto& c : cases) {
        kit::VirtualClock clock;
        std::vector<int> ran;
        for (auto [name, delay] : c.scheduled)
            clock.schedule(delay, [&ran, name] { ran.push_back(name); });
        clock.advance(c.advance);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(clock.now(), c.advance);
    }
}

// An App without Qt on virtual time.
struct VirtualApp {
    // Built with no arguments, so no Qt application is involved; timers and loops go onto the
    // virtual clock and move only when the test advances it.
    kit::App app;
    std::shared_ptr<kit::VirtualClock> clock = std::make_shared<kit::VirtualClock>();
    // Both members are constructed before this body runs, so the shared clock exists when it is
    // handed to the App.
    VirtualApp() { app.use_clock(clock); }
};

// Starting an armed timer replaces its callback, so only "second" runs, at 50 ms, and pending()
// turns false once it has fired.
TEST(Timer, RearmsCancelsAndStopsWhenDropped) {
    VirtualApp v;
    std::vector<std::string> ran;
    kit::Timer timer(v.app);
    timer.start(100ms, [&] { ran.emplace_back("first"); });
    timer.start(50ms, [&] { ran.emplace_back("second"); });  // replaces the first
    EXPECT_TRUE(timer.pending());
    v.clock->advance(200ms);
    EXPECT_EQ(ran, std::vector<std::string>{"second"});
    EXPECT_FALSE(timer.pending());

    timer.start(10ms, [&] { ran.emplace_back("cancelled"); });
    timer.cancel();
    {
        // Destroyed at the end of this block, before the clock advances, so its 10 ms callback
        // must never run.
        kit::Timer dropped(v.app);
        dropped.start(10ms, [&] { ran.emplace_back("dropped"); });
    }
    v.clock->advance(100ms);
    EXPECT_EQ(ran, std::vector<std::string>{"second"});
    // Zero entries left shows that cancel() and destruction remove what they scheduled instead of
    // leaving it armed.
    EXPECT_EQ(v.clock->scheduled(), 0u);
}

// The wait starts when a pass ends: passes that take 40 ms come 190 ms apart with a 150 ms period.
TEST(Loop, WaitsThePeriodAfterEachPass) {
    struct Case {
        Millis period;
        Millis pass_takes;
        Millis run_for;
        std::vector<Millis> pass_starts;
    };
    // With 150 ms periods and 40 ms passes, passes start at 150, then 190+150=340, then
    // 380+150=530. The next would start at 720, past 600, so there are three. With a 250 ms period
    // nothing runs within 249 ms, so the first pass waits a full period.
    const Case cases[] = {
        {150ms, 0ms, 460ms, {150ms, 300ms, 450ms}},
        {150ms, 40ms, 600ms, {150ms, 340ms, 530ms}},
        {250ms, 0ms, 249ms, {}},
    };
    for (const auto& c : cases) {
        VirtualApp v;
        std::vector<Millis> starts;
        kit::Loop loop(v.app, c.period, [&](kit::App&) {
            starts.push_back(v.clock->now());
            // spend() moves virtual time forward inside a pass, standing in for work that takes
            // that long.
            v.clock->spend(c.pass_takes);
        });
        v.clock->advance(c.run_for);
        EXPECT_EQ(starts, c.pass_starts);
    }
}

// Resetting the optional destroys the Loop from inside its own second pass; no third pass may
// follow, and the Loop must not re-arm itself.
TEST(Loop, StopsWhenDroppedEvenDuringAPass) {
    VirtualApp v;
    int passes = 0;
    std::optional<kit::Loop> loop;
    loop.emplace(v.app, 100ms, [&](kit::App&) {
        if (++passes == 2) loop.reset();
    });
    v.app.spawn_loop(100ms, [&](kit::App&) {});  // lives with the app
    v.clock->advance(1000ms);
    EXPECT_EQ(passes, 2);
    // The spawned loop is owned by the App rather than by a local, so it alone stays scheduled.
    EXPECT_EQ(v.clock->scheduled(), 1u);  // only the spawned loop is still armed
}

// Callbacks run by due time (0, 10, 30 ms), and the 0 ms one cancelled through its handle never
// runs, so exactly three results arrive.
TEST(QtClock, FiresInDueOrderOnTheEventLoop) {
    kit_test::TestApp test;
    std::vector<int> ran;
    auto& clock = test.app.clock();
    clock.schedule(30ms, [&] { ran.push_back(3); });
    clock.schedule(0ms, [&] { ran.push_back(1); });
    auto cancelled = clock.schedule(0ms, [&] { ran.push_back(0); });
    clock.schedule(10ms, [&] { ran.push_back(2); });
    clock.cancel(cancelled);
    EXPECT_FALSE(clock.pending(cancelled));
    ASSERT_TRUE(kit_test::process_until([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

// A loop's pass wakes the event loop once: no timer object is made for it, nor deleted after it.
TEST(QtClock, RunsALoopWithoutMakingOrDeletingObjects) {
    kit_test::TestApp test;
    struct Watch : QObject {
        int seen = 0;
        // Installed on the application object, this filter sees events for every object.
        // ChildAdded and ChildRemoved count objects being parented or removed, and DeferredDelete
        // counts deleteLater.
        bool eventFilter(QObject*, QEvent* event) override {
            const auto type = event->type();
            seen += type == QEvent::ChildAdded || type == QEvent::ChildRemoved ||
                    type == QEvent::DeferredDelete;
            return false;
        }
    } watch;
    int passes = 0;
    kit::Loop loop(test.app, 1ms, [&](kit::App&) { ++passes; });
    // Installed after the Loop exists, so only its passes are watched, not its setup.
    QCoreApplication::instance()->installEventFilter(&watch);
    ASSERT_TRUE(kit_test::process_until([&] { return passes >= 5; }));
    QCoreApplication::instance()->removeEventFilter(&watch);
    EXPECT_EQ(watch.seen, 0);
}

TEST(Post, RunsOnTheUiThreadFromAnyThread) {
    kit_test::TestApp test;
    auto ui = std::this_thread::get_id();
    std::vector<std::thread::id> ran_on;
    // Joined before the check, so the post from another thread has been queued by then.
    std::thread([&] {
        test.app.post([&](kit::App&) { ran_on.push_back(std::this_thread::get_id()); });
    }).join();
    test.app.post([&](kit::App&) { ran_on.push_back(std::this_thread::get_id()); });
    EXPECT_TRUE(ran_on.empty());  // nothing runs before the event loop turns
    ASSERT_TRUE(kit_test::process_until([&] { return ran_on.size() == 2; }));
    EXPECT_EQ(ran_on, (std::vector<std::thread::id>{ui, ui}));
}

// Work runs off the UI thread. The done callback runs on the UI thread and receives either the
// value or, when the work throws, the exception's message as the error.
TEST(Background, HandsTheResultBackOnTheUiThread) {
    kit_test::TestApp test;
    auto ui = std::this_thread::get_id();
    struct Outcome {
        std::thread::id worked_on, done_on;
        std::expected<int, std::string> result;
    };
    std::vector<Outcome> outcomes(2);
    // slot and fail are copied because the work runs after start returns. outcomes is sized before
    // any work starts, so the references into it stay valid.
    auto start = [&](std::size_t slot, bool fail) {
        test.app.background<int>(
            [&, slot, fail] {
                outcomes[slot].worked_on = std::this_thread::get_id();
                if (fail) throw std::runtime_error("no network");
                return 42;
            },
            [&, slot](std::expected<int, std::string> result, kit::App&) {
                outcomes[slot].done_on = std::this_thread::get_id();
                outcomes[slot].result = std::move(result);
            });
    };
    start(0, false);
    start(1, true);
    ASSERT_TRUE(kit_test::process_until([&] {
        return outcomes[0].done_on != std::thread::id() && outcomes[1].done_on != std::thread::id();
    }));
    for (const auto& outcome : outcomes) {
        EXPECT_NE(outcome.worked_on, ui);
        EXPECT_EQ(outcome.done_on, ui);
    }
    EXPECT_EQ(outcomes[0].result, 42);
    EXPECT_EQ(outcomes[1].result, std::unexpected(std::string("no network")));
}

TEST(Background, WithoutAThreadTheUiThreadHearsWhy) {
    kit_test::TestApp test;
    auto ui = std::this_thread::get_id();
    bool worked = false;
    std::thread::id done_on;
    // Starts holding a value, so ASSERT_FALSE proves done replaced it with an error.
    std::expected<int, std::string> result = 0;
    {
        no_threads::Scope none;
        // The test relies on the Scope making thread creation fail. The work never runs, yet done
        // still arrives on the UI thread after the Scope has ended.
        test.app.background<int>(
            [&] {
                worked = true;
                return 1;
            },
            [&](std::expected<int, std::string> r, kit::App&) {
                done_on = std::this_thread::get_id();
                result = std::move(r);
            });
    }
    ASSERT_TRUE(kit_test::process_until([&] { return done_on != std::thread::id(); }));
    EXPECT_EQ(done_on, ui);
    EXPECT_FALSE(worked);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("cannot start a background task: ")) << result.error();
}

TEST(Background, ResultIsDroppedWhenTheAppIsGone) {
    int argc = 1;
    char name[] = "kit_tests";
    char* argv[] = {name, nullptr};
    // Made directly, so the event loop outlives the kit::App destroyed below.
    QApplication qt(argc, argv);
    using Flag = std::shared_ptr<std::atomic<bool>>;
    // Set when the result is gone: dropped by the closed mailbox, or consumed on the UI thread.
    struct Marker {
        explicit Marker(Flag flag) : gone(std::move(flag)) {}
        ~Marker() { *gone = true; }
        Flag gone;
    };
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto gone = std::make_shared<std::atomic<bool>>(false);
    bool done_ran = false;
    {
        kit::App app;  // the Qt application outlives it
        app.background<std::shared_ptr<Marker>>(
            [release, gone] {
                // Blocks the worker until the App is gone, so the result is produced only
                // afterwards.
                wait_until([&] { return release->load(); });
                return std::make_shared<Marker>(gone);
            },
            [&](std::expected<std::shared_ptr<Marker>, std::string>, kit::App&) {
                done_ran = true;
            });
    }
    *release = true;
    // The Marker's destructor sets gone, so this waits until the result has been discarded.
    ASSERT_TRUE(kit_test::process_until([&] { return gone->load(); }));
    // One more turn lets any queued done call run before the check that none did.
    QCoreApplication::processEvents();
    EXPECT_FALSE(done_ran);
}

}  // namespace
