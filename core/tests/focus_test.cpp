// Window activation under a private X display with a window manager: the engine's stand-in
// window is brought to the front over another that was active.
#include "focus.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "process.hpp"
#include "test_support.hpp"
#include "wait.hpp"
#include "x11_session.hpp"

namespace {

using test_support::ScopedEnv;

struct TestWindow {
    process::Child child;
    unsigned long window = 0;
};

// Starts the test window program and waits until it reports its mapped window.
TestWindow open_window(const std::string& title) {
    auto child = process::Child::spawn(
        {.program = std::string(POCKETGLASS_TESTING_BIN_DIR) + "/window_with_pid",
         .args = {title}});
    if (!child) throw std::runtime_error(child.error());
    auto out = child->take_stdout();
    const std::string line = test_support::read_line(out.get());
    if (line.empty()) throw std::runtime_error("the test window did not open");
    return {std::move(*child), std::stoul(line)};
}

TEST(Focus, ActivatesTheWindowOfTheProcess) {
    auto x = X11Session::start({.window_manager = true});
    ASSERT_TRUE(x) << x.error();
    ScopedEnv display("DISPLAY", x->display());

    auto target = open_window("target");
    auto other = open_window("other");
    ASSERT_TRUE(wait_until([&] { return x->active_window() == other.window; }));

    focus::Focuser focuser;
    focuser.bring_to_front(static_cast<std::uint32_t>(target.child.pid()));
    EXPECT_TRUE(wait_until([&] { return x->active_window() == target.window; }));

    for (auto* w : {&target, &other}) {
        (void)w->child.kill();
        (void)test_support::wait_exit(w->child);
    }
}

}  // namespace
