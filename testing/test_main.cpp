// The main of the test programs: gtest's, where every test ends only once the threads it
// started have, so that each test of a program run whole meets the process as it would alone.
#include <gtest/gtest.h>

#include "background_threads.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new background_threads::EndWithTheirTest);
    return RUN_ALL_TESTS();
}
