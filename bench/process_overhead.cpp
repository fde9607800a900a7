// What process::output_text costs on top of starting and reaping a child: /bin/true run through
// it, against a bare posix_spawn and waitpid. The goal is a median overhead of at most 1 ms.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>

#include "process.hpp"

extern char** environ;

namespace {

void bare_spawn_and_wait(benchmark::State& state) {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(status);
    }
}

void output_text(benchmark::State& state) {
    for (auto _ : state) {
        auto outcome = process::output_text({.program = "/bin/true"}, std::chrono::seconds(10));
        if (!outcome) {
            state.SkipWithError(outcome.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(outcome);
    }
}

}  // namespace

BENCHMARK(bare_spawn_and_wait)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly();
BENCHMARK(output_text)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly();

BENCHMARK_MAIN();
