// The threads that the program's libraries start (threads::spawn_detached: "pocketglass-worker",
// "kit-background", "scrcpy-launch", "scrcpy-log", "scrcpy-focus") run on after the call that
// started them. A test's must be over before the next test of the same process begins: one
// still running reads the environment, the folders and the fakes that the next test changes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace background_threads {

// The names of this process's threads that the program's libraries started and that still run,
// with any thread so new that it has not named itself yet (it still has the process's name).
std::vector<std::string> running();
// Waits until none runs; false when some still do after `limit`.
bool wait_until_ended(std::chrono::milliseconds limit);

// Waits up to a minute until none runs; when some still do, fails the running test, naming
// them, and from then on answers false at once for the rest of that test (one stuck thread
// costs the test one minute, not one for each restore that waits for it).
bool expect_ended();

// For the tests' main: every test ends only once its background threads have.
class EndWithTheirTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { (void)expect_ended(); }
};

}  // namespace background_threads
