// The JSON writer on learned-profiles-shaped documents of growing size: the time per entry must
// stay flat (the complexity fit reports O(N)). A store at the read bound is about 8,000 entries;
// the larger sizes show that nothing grows faster than the output.
#include <benchmark/benchmark.h>

#include <string>

#include "json.hpp"

namespace {

json::Value profiles(std::int64_t count) {
    json::Object entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        entries.emplace_back("R5CT" + std::to_string(1000000 + i) + "\x1f" "mirror",
                             json::Object{{"maxSize", 1920u}, {"maxFps", 60u}, {"codec", "h265"},
                                          {"audio", true}});
    return json::Object{{"profiles", std::move(entries)}};
}

template <std::string (*write)(const json::Value&)>
void BM_Write(benchmark::State& state) {
    const json::Value value = profiles(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = write(value);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Write<json::pretty>)->Name("BM_Pretty")->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_Write<json::compact>)->Name("BM_Compact")->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
