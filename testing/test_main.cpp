// The main of the test programs: gtest's, where every test ends only once the threads it
// started have, so that each test of a program run whole meets the process as it would alone,
// and a test that hangs ends the program rather than leave it waiting for ever.
#include <gtest/gtest.h>

#include "background_threads.hpp"
#include "test_watchdog.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new test_watchdog::EndAHungTest);
    listeners.Append(new background_threads::EndWithTheirTest);
    return RUN_ALL_TESTS();
}
