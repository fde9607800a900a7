// The tests' one waiting loop: it tries until the condition holds, and gives up only after a try
// made once the limit has passed.
#include "wait.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(Wait, TriesUntilTheConditionHoldsWithTheStepBetween) {
    int tries = 0, steps = 0;
    EXPECT_TRUE(wait_until([&] { return ++tries == 3; }, {.between = [&] { ++steps; }}));
    EXPECT_EQ(tries, 3);
    EXPECT_EQ(steps, 2);
}

TEST(Wait, AConditionThatNeverHoldsIsFalseOnceTheLimitHasPassed) {
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_try;
    int tries = 0;
    EXPECT_FALSE(wait_until(
        [&] {
            ++tries;
            last_try = std::chrono::steady_clock::now();
            return false;
        },
        {.limit = 50ms}));
    EXPECT_GE(last_try - start, 50ms);
    EXPECT_GT(tries, 1);
}

}  // namespace
