// A stand-in engine for bench/figures: appends the moment it started (CLOCK_MONOTONIC, in ns)
// and its pid to the file ENGINE_STAMP_FILE names, then stays up until SIGINT or SIGTERM, as a
// session does. "--version" and "--list-encoders" answer with the banner alone and end at once.
// With ENGINE_EXIT_CODE set, a session ends at once with that code instead: a launch that fails.
// A compiled program, so that its own start-up adds next to nothing to the time measured.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    auto started = std::chrono::steady_clock::now().time_since_epoch();
    std::puts("scrcpy 4.1");
    std::fflush(stdout);
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "--list-encoders"))
            return 0;
    if (const char* code = std::getenv("ENGINE_EXIT_CODE")) return std::atoi(code);
    if (const char* file = std::getenv("ENGINE_STAMP_FILE")) {
        if (FILE* out = std::fopen(file, "a")) {
            std::fprintf(out, "%lld %d\n",
                         static_cast<long long>(
                             std::chrono::duration_cast<std::chrono::nanoseconds>(started).count()),
                         getpid());
            std::fclose(out);
        }
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    int received = 0;
    sigwait(&stop, &received);
    return 0;
}
