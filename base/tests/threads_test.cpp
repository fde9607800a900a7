// Named detached threads: the name the system shows, a body that throws, and a thread that
// cannot be created.
#include "threads.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <future>
#include <stdexcept>
#include <string>

#include "no_threads.hpp"

namespace {

std::string thread_name_of(std::string_view asked) {
    std::promise<std::string> seen;
    auto name = seen.get_future();
    EXPECT_TRUE(threads::spawn_detached(asked, [&seen] {
        // Sixteen bytes is the longest name Linux keeps (15 bytes) plus its terminating NUL.
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        seen.set_value(buffer);
    }));
    // Blocks until the thread has reported its name.
    return name.get();
}

TEST(Threads, TheSystemShowsTheNameCutToFifteenBytes) {
    EXPECT_EQ(thread_name_of("scrcpy-log"), "scrcpy-log");
    // "pocketglass-worker" is 18 bytes long; Linux keeps its first 15.
    EXPECT_EQ(thread_name_of("pocketglass-worker"), "pocketglass-wor");
}

TEST(Threads, AnExceptionEndsOnlyItsThread) {
    std::promise<void> thrown;
    auto done = thrown.get_future();
    ASSERT_TRUE(threads::spawn_detached("thrower", [&thrown] {
        thrown.set_value();
        throw std::runtime_error("escapes the body");
    }));
    // Waits until the throwing body has run. A later thread then still starts and runs, so the
    // process outlived the escaped exception.
    done.get();
    EXPECT_EQ(thread_name_of("after"), "after");
}

TEST(Threads, WithoutAThreadNothingRunsAndTheSystemSaysWhy) {
    bool ran = false;
    std::expected<void, std::string> started;
    {
        no_threads::Scope none;
        // The call is made only while `none` is in scope; the checks below run after that scope
        // has closed.
        started = threads::spawn_detached("never", [&ran] { ran = true; });
    }
    ASSERT_FALSE(started);
    EXPECT_FALSE(started.error().empty());
    // No thread was created, so nothing can set `ran` later.
    EXPECT_FALSE(ran);
}

}  // namespace
