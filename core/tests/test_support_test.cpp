// The tests' own waits on children and their outputs end within their limits: a child that does
// not end is killed and the wait fails, an output that says nothing more gives what came.
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "process.hpp"

using namespace std::chrono_literals;
using namespace test_support;

namespace {

process::Command sh(std::string script) {
    return {.program = "/bin/sh", .args = {"-c", std::move(script)}};
}

TEST(TestSupport, AChildThatDoesNotEndInTimeIsKilledAndTheWaitFails) {
    auto child = process::Child::spawn(sh("echo started; exec sleep 600"));
    ASSERT_TRUE(child) << child.error();
    auto out = child->take_stdout();
    EXPECT_EQ(read_line(out.get()), "started");
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(read_line(out.get(), 200ms), "") << "no second line comes";
    EXPECT_EQ(read_fd(out.get(), std::string::npos, 200ms), "") << "nor anything else";
    auto status = wait_exit(*child, 200ms);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 20s);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "still running after 200 ms, so killed");
    EXPECT_TRUE(process_gone(child->pid()));
    EXPECT_EQ(describe_exit(*child), "signal: 9 (SIGKILL)");
}

TEST(TestSupport, AChildThatEndsGivesItsStatusAndOutput) {
    auto child = process::Child::spawn(sh("printf 'one\\ntwo'; exit 3"));
    ASSERT_TRUE(child) << child.error();
    auto out = child->take_stdout();
    EXPECT_EQ(read_line(out.get()), "one");
    EXPECT_EQ(read_fd(out.get()), "two");
    EXPECT_EQ(describe_exit(*child), "exit status: 3");
}

}  // namespace
