// Threads are found by name in /proc/self/task.
#include "background_threads.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "wait.hpp"

namespace background_threads {

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool thread_sanitizer = true;
#else
constexpr bool thread_sanitizer = false;
#endif

// Reads the first line of the task's comm file; a task that has already ended yields an empty
// name, which matches no prefix and no process name.
std::string name_of(const std::filesystem::path& task) {
    std::ifstream comm(task / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

std::vector<std::string> running() {
    namespace fs = std::filesystem;
    const std::string process = name_of("/proc/self");
    // The main thread's task folder is named by the process id, so it is never counted as an
    // unnamed new thread.
    const std::string main_thread = std::to_string(::getpid());
    std::vector<std::string> out;
    std::error_code ended;  // a thread may end while the folder is read
    // Errors go into `ended` instead of throwing, and any error ends the scan with the names found
    // so far.
    for (fs::directory_iterator it("/proc/self/task", ended), end; !ended && it != end;
         it.increment(ended)) {
        std::string name = name_of(it->path());
        bool ours = name.starts_with("pocketglass-") || name.starts_with("kit-") ||
                    name.starts_with("scrcpy-");
        // ThreadSanitizer's own thread keeps the process's name for as long as it runs.
        bool unnamed = !thread_sanitizer && name == process && it->path().filename() != main_thread;
        if (ours || unnamed) out.push_back(name);
    }
    return out;
}

bool wait_until_ended(std::chrono::milliseconds limit) {
    return wait_until([] { return running().empty(); }, {.limit = limit});
}

bool expect_ended() {
    // Remembers the test in which a minute-long wait already failed, across calls.
    static const ::testing::TestInfo* given_up_in = nullptr;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Later calls within that same test check once without waiting and add no second failure.
    if (test != nullptr && test == given_up_in) return running().empty();
    if (wait_until_ended(std::chrono::seconds(60))) return true;
    given_up_in = test;
    std::string names;
    for (const auto& name : running()) names += " " + name;
    ADD_FAILURE() << "threads this test started still run a minute later:" << names;
    return false;
}

}  // namespace background_threads
