// Activating the application under a window manager: its window comes to the front even when
// another application's window is active.
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "../../core/tests/test_support.hpp"
#include "app_test_support.hpp"
#include "process.hpp"
#include "scoped_env.hpp"
#include "x11_session.hpp"

namespace {

// The window id that window_with_pid prints once its window is mapped.
unsigned long read_window_id(process::UniqueFd& out) {
    const std::string text = test_support::read_line(out.get());
    return text.empty() ? 0 : std::stoul(text);
}

TEST(AppActivate, BringsTheWindowInFrontOfAnotherApplication) {
    auto session = X11Session::start({.window_manager = true});
    ASSERT_TRUE(session) << session.error();
    ScopedQtPlatform platform(session->display());
    kit_test::TestApp test;
    auto active_is = [&](unsigned long window) {
        return [&session, window] { return session->active_window() == window; };
    };
    // Whether the window manager focuses a window that appears is its own decision; the user
    // activates it here, the request repeated until the window manager has taken the window.
    auto activated = [&](unsigned long window) {
        QElapsedTimer since_request;
        return kit_test::process_until([&] {
            if (session->active_window() == window) return true;
            if (!since_request.isValid() || since_request.elapsed() > 1000) {
                session->activate(window);
                since_request.start();
            }
            return false;
        });
    };

    QWidget window;
    window.resize(320, 200);
    window.show();
    auto ours = static_cast<unsigned long>(window.winId());
    ASSERT_TRUE(activated(ours));

    process::Command command{.program =
                                 std::string(POCKETGLASS_TESTING_BIN_DIR) + "/window_with_pid"};
    command.set_env("DISPLAY", session->display());
    auto other = process::Child::spawn(command);
    ASSERT_TRUE(other) << other.error();
    auto out = other->take_stdout();
    auto theirs = read_window_id(out);
    ASSERT_NE(theirs, 0ul);
    ASSERT_TRUE(activated(theirs));

    test.app.activate();
    EXPECT_TRUE(kit_test::process_until(active_is(ours)));
    (void)other->kill();
    (void)test_support::wait_exit(*other);
}

}  // namespace
