// The launcher: children outlive the worker thread that asked for them and get their
// parent-death signal when the launcher ends.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <optional>
#include <thread>

#include "launcher.hpp"
#include "test_support.hpp"

using namespace std::chrono_literals;

namespace {

TEST(Launcher, AChildOutlivesTheThreadThatAskedAndEndsWithTheLauncher) {
    std::optional<process::Launcher> launcher(std::in_place, "test-launch",
                                              process::SpawnOptions::ended_by(SIGINT));
    std::optional<process::Child> child;
    std::thread([&] {
        auto started = launcher->spawn({.program = "sleep", .args = {"30"}});
        if (started) child.emplace(std::move(*started));
    }).join();
    ASSERT_TRUE(child);
    auto second = launcher->spawn({.program = "sleep", .args = {"30"}});
    ASSERT_TRUE(second) << second.error();

    // Long enough for a signal sent when the asking thread ended to have arrived.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(child->try_wait().value(), std::nullopt);
    launcher.reset();
    EXPECT_EQ(test_support::describe_exit(*child), "signal: 2 (SIGINT)");
    EXPECT_EQ(test_support::describe_exit(*second), "signal: 2 (SIGINT)");
}

TEST(Launcher, StartFailuresComeBackAsTheyHappen) {
    process::Launcher launcher("test-launch", process::SpawnOptions::ended_by(SIGINT));
    auto missing = launcher.spawn({.program = "/nonexistent/engine"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
}

}  // namespace
