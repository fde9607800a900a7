// The main of the test programs that use Qt: gtest's, which also ends the Qt application a test
// made with ensure_qt once the test is over. Each test then meets no application, platform or
// window an earlier one left behind, and no Qt application outlives main: destroyed among the
// program's static objects, it would reach Qt's own, already gone.
#include <gtest/gtest.h>

#include "testing.hpp"

namespace {

class EndQtAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { kit::testing::end_qt(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndQtAfterEachTest);
    int result = RUN_ALL_TESTS();
    kit::testing::end_qt();  // one made outside any test, by a test environment
    return result;
}
