// The JSON writer on learned-profiles-shaped documents of growing size: the time per entry must
// stay flat (the complexity fit reports O(N)); the larger sizes show that nothing grows faster
// than the output. Then the learned-profile store at its read bound (`store_file::max_bytes`),
// the most a store file can cost: a load is what the UI thread pays when it first derives a
// configuration, a remember what a launch adds while it holds the session-manager lock.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "json.hpp"
#include "profile_store.hpp"
#include "store_file.hpp"

namespace {

json::Value profiles(std::int64_t count) {
    json::Object entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        entries.emplace_back(
            "R5CT" + std::to_string(1000000 + i) +
                "\x1f"
                "mirror",
            json::Object{{"maxSize", 1920u}, {"maxFps", 60u}, {"codec", "h265"}, {"audio", true}});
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
BENCHMARK(BM_Write<json::pretty>)
    ->Name("BM_Pretty")
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Arg(64000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_Write<json::compact>)
    ->Name("BM_Compact")
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Arg(64000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A store file of whole profiles just within the read bound, in a folder of its own.
struct FullStore {
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("pocketglass-bench-store-" + std::to_string(::getpid()));
    ProfileStore store{folder / "learned-profiles.json"};
    std::string bytes;

    FullStore() {
        std::int64_t count = 1000;
        while (json::pretty(profiles(count * 2)).size() <= store_file::max_bytes) count *= 2;
        while (json::pretty(profiles(count + 500)).size() <= store_file::max_bytes) count += 500;
        bytes = json::pretty(profiles(count));
        std::filesystem::create_directories(folder);
        (void)store_file::replace(store.path, bytes);
    }
    ~FullStore() { std::filesystem::remove_all(folder); }
};

void BM_LoadStoreAtTheBound(benchmark::State& state) {
    FullStore full;
    for (auto _ : state) benchmark::DoNotOptimize(full.store.load("R5CT1000000", Mode::Mirror, {}));
    if (!full.store.load("R5CT1000000", Mode::Mirror, {}))
        state.SkipWithError("the store did not read");
    state.SetLabel(std::to_string(full.bytes.size()) + " bytes");
}
BENCHMARK(BM_LoadStoreAtTheBound)->Unit(benchmark::kMillisecond);

void BM_RememberIntoStoreAtTheBound(benchmark::State& state) {
    FullStore full;
    for (auto _ : state) {
        state.PauseTiming();
        (void)store_file::replace(full.store.path, full.bytes);
        state.ResumeTiming();
        if (!full.store.remember({.serial = "R5CT1000000", .max_size = 1024}, {})) {
            state.SkipWithError("the store was not written");
            break;
        }
    }
}
BENCHMARK(BM_RememberIntoStoreAtTheBound)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
