// The watchdog of the test programs: a test that hangs ends the program, which says which test
// it was, rather than leave it waiting for ever.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Never ends; run only by the test below, in a process of its own.
TEST(TestWatchdog, DISABLED_Hangs) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

TEST(TestWatchdog, EndsTheProgramWhenATestHangs) {
    namespace fs = std::filesystem;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path out =
        fs::temp_directory_path() / ("pocketglass-watchdog-" + std::to_string(::getpid()) + ".txt");
    // With a limit of one second; `timeout` ends it should the watchdog not.
    const std::string command = "POCKETGLASS_TEST_LIMIT_S=1 timeout -s KILL 60 '" + self.string() +
                                "' --gtest_also_run_disabled_tests"
                                " --gtest_filter=TestWatchdog.DISABLED_Hangs >'" +
                                out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ostringstream text;
    text << std::ifstream(out).rdbuf();
    fs::remove(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << text.str();
    EXPECT_NE(text.str().find(
                  "TestWatchdog.DISABLED_Hangs still runs after 1 s: the test program ends here."),
              std::string::npos)
        << text.str();
}

}  // namespace
