// Finding the threads a test left running, and waiting for them.
#include "background_threads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "threads.hpp"
#include "wait.hpp"

namespace {

using namespace std::chrono_literals;

// Three threads carry the names the test expects to be found, and one named "other" must stay out
// of the list. All of them block on the shared future until `go` is set.
TEST(BackgroundThreads, AreFoundByNameAndWaitedFor) {
    std::promise<void> go;
    auto released = go.get_future().share();
    for (const char* name : {"pocketglass-worker", "kit-background", "scrcpy-log"})
        ASSERT_TRUE(threads::spawn_detached(name, [released] { released.wait(); }));
    ASSERT_TRUE(threads::spawn_detached("other", [released] { released.wait(); }));

    // They name themselves as they start.
    auto names = [] {
        auto found = background_threads::running();
        std::ranges::sort(found);
        return found;
    };
    // "pocketglass-worker" comes back as "pocketglass-wor" because a Linux thread name holds at
    // most 15 characters plus the terminator.
    const std::vector<std::string> ours = {"kit-background", "pocketglass-wor", "scrcpy-log"};
    wait_until([&] { return names() == ours; });
    EXPECT_EQ(names(), ours);
    // While the threads are still blocked, a short wait has to report that they have not ended.
    EXPECT_FALSE(background_threads::wait_until_ended(100ms));

    go.set_value();
    EXPECT_TRUE(background_threads::wait_until_ended(20s));
    EXPECT_TRUE(background_threads::running().empty());
}

}  // namespace
