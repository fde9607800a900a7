// A test program run directly has no ctest to end a test that hangs (an event loop that is never
// quit, a thread that is never released): the watchdog ends the program, naming the test, once
// one test has run for ten minutes, far beyond the slowest passing run (a whole-application test
// under the sanitizers on a busy machine).
#pragma once

#include <gtest/gtest.h>

namespace test_watchdog {

// For the tests' main.
class EndAHungTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;
};

}  // namespace test_watchdog
