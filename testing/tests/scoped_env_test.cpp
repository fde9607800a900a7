// A variable a test set is put back only once the threads the test started have ended: a worker
// that reads the environment meanwhile (as every child's start does) meets the test's value,
// never one being replaced under it.
#include "scoped_env.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "threads.hpp"

namespace {

TEST(ScopedEnv, PutsTheVariableBackOnlyOnceTheTestsThreadsHaveEnded) {
    struct Seen {
        std::mutex mutex;
        std::string value = "(not read)";
    };
    auto seen = std::make_shared<Seen>();
    {
        ScopedEnv variable("POCKETGLASS_SCOPED_ENV_TEST", "the test's");
        // A worker of the test that reads the variable a moment after the scope has ended.
        ASSERT_TRUE(threads::spawn_detached("pocketglass-worker", [seen] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const char* value = std::getenv("POCKETGLASS_SCOPED_ENV_TEST");
            std::lock_guard lock(seen->mutex);
            seen->value = value ? value : "(unset)";
        }));
    }
    EXPECT_EQ(std::getenv("POCKETGLASS_SCOPED_ENV_TEST"), nullptr);
    std::lock_guard lock(seen->mutex);
    EXPECT_EQ(seen->value, "the test's");
}

}  // namespace
