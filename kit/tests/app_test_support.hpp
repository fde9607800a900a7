// Shared by the kit's application tests: a Qt application per test and waiting on the event loop.
#pragma once

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "application.hpp"
#include "process.hpp"
#include "wait.hpp"

namespace kit_test {

// One kit::App that owns the Qt application of this test.
struct TestApp {
    int argc = 1;
    char name[16] = "kit_tests";
    char* argv[2] = {name, nullptr};
    kit::App app{argc, argv};
};

// Runs the event loop until `done` holds.
inline bool process_until(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = Wait{}.limit) {
    auto run_events = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); };
    return wait_until(done, {.limit = limit, .between = run_events});
}

// For a test of what the process has loaded, which no earlier test of the same process may
// have loaded before: runs the current test again in a process of its own and answers true there
// (the test goes on); answers false in this one, which takes the other's result as its own.
inline bool in_a_process_of_its_own() {
    constexpr const char* marker = "POCKETGLASS_TEST_OWN_PROCESS";
    if (std::getenv(marker)) return true;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    process::Command command{
        .program = "/proc/self/exe",
        .args = {std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()}};
    command.set_env(marker, "1");
    auto ran = process::run(command, std::chrono::minutes(2));
    if (!ran) ADD_FAILURE() << ran.error();
    else
        EXPECT_TRUE(ran->status.success()) << ran->status.describe() << "\n"
                                           << ran->out << ran->err;
    return false;
}

}  // namespace kit_test
