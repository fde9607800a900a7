// The main of the test programs that use Qt: testing/test_main.cpp's (a test ends once the
// threads it started have), which also ends the Qt application a test made with ensure_qt once
// the test is over. Each test then meets no application, platform or window an earlier one left
// behind, and no Qt application outlives main: destroyed among the program's static objects, it
// would reach Qt's own, already gone. A test that hangs ends the program (test_watchdog.hpp).
#include <gtest/gtest.h>

#include "background_threads.hpp"
#include "test_watchdog.hpp"
#include "testing.hpp"

namespace {

class EndQtAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { kit::testing::end_qt(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new test_watchdog::EndAHungTest);
    listeners.Append(new EndQtAfterEachTest);
    // Heard first at a test's end (the last added is): the threads end while Qt is still there.
    listeners.Append(new background_threads::EndWithTheirTest);
    int result = RUN_ALL_TESTS();
    kit::testing::end_qt();  // one made outside any test, by a test environment
    return result;
}
