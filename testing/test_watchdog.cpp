// One thread, "test-watchdog", started with the first test, looks at the running test once a
// second.
#include "test_watchdog.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "threads.hpp"

namespace test_watchdog {

namespace {

// Ten minutes, or the seconds POCKETGLASS_TEST_LIMIT_S gives (the watchdog's own test).
std::chrono::seconds limit() {
    const char* given = std::getenv("POCKETGLASS_TEST_LIMIT_S");
    const long seconds = given ? std::atol(given) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 600);
}

struct Running {
    std::mutex mutex;
    std::string name;  // empty between tests
    std::chrono::steady_clock::time_point since;
};

Running& running() {
    static Running* state = new Running;  // never destroyed: the watchdog reads it to the end
    return *state;
}

void watch() {
    const auto most = limit();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        auto& state = running();
        std::lock_guard lock(state.mutex);
        if (state.name.empty() || std::chrono::steady_clock::now() - state.since < most) continue;
        std::fprintf(stderr, "\n%s still runs after %lld s: the test program ends here.\n",
                     state.name.c_str(), static_cast<long long>(most.count()));
        std::fflush(stderr);
        std::_Exit(1);
    }
}

}  // namespace

void EndAHungTest::OnTestStart(const ::testing::TestInfo& test) {
    static const bool started = threads::spawn_detached("test-watchdog", watch).has_value();
    (void)started;
    auto& state = running();
    std::lock_guard lock(state.mutex);
    state.name = std::string(test.test_suite_name()) + "." + test.name();
    state.since = std::chrono::steady_clock::now();
}

void EndAHungTest::OnTestEnd(const ::testing::TestInfo&) {
    auto& state = running();
    std::lock_guard lock(state.mutex);
    state.name.clear();
}

}  // namespace test_watchdog
