// One pass of `Pocketglass::tick` with 50 phones listed (every profile known, batteries read, 12
// remembered Wi-Fi phones), on the UI thread's budget: goal ≤ 1 ms. Three passes: one where
// nothing is due, one that takes a finished listing in which a phone changed, and one that
// starts a listing (a worker thread). The listing is taken with 1,000 phones too (the most a
// listing names), and so is the menu-bar loop's work on that many: the snapshot it compares on
// every pass, and the menu it builds when the snapshot changed.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <memory>

#include "app.hpp"
#include "application.hpp"
#include "menubar.hpp"
#include "scratch_home.hpp"

namespace {

using namespace std::chrono_literals;

constexpr int few_phones = 50;

std::vector<DeviceInfo> phones(int count, bool first_offline) {
    std::vector<DeviceInfo> list;
    for (int i = 0; i < count; ++i) {
        bool wifi = i % 3 == 0;
        auto serial = wifi ? fmt::format("192.168.{}.{}:5555", i / 200, i % 200 + 10)
                           : fmt::format("R5CT{:07}", i);
        auto state = i == 0 && first_offline ? "offline" : i % 10 == 9 ? "unauthorized" : "device";
        list.push_back({.serial = serial,
                        .state = state,
                        .model = fmt::format("Model_{}", i),
                        .product = "p",
                        .device = "d",
                        .wireless = wifi});
    }
    return list;
}

// A listing task whose outcome has already arrived.
TaskHandle<std::vector<DeviceInfo>> finished_listing(std::vector<DeviceInfo> list) {
    auto channel = std::make_shared<tasks::Channel<std::vector<DeviceInfo>>>();
    tasks::Sender<std::vector<DeviceInfo>>(channel).send(std::move(list));
    return TaskHandle<std::vector<DeviceInfo>>(channel);
}

// A root view on a clock that only moves when told, with nothing due.
struct Busy {
    kit::App app;
    Pocketglass::Instant clock = Pocketglass::Instant{} + 1h;
    std::shared_ptr<Pocketglass> view = std::make_shared<Pocketglass>([this] { return clock; });
    int count;

    explicit Busy(int count = few_phones) : count(count) {
        view->devices = phones(count, false);
        for (const auto& d : view->devices) {
            view->profiles[d.serial] = DeviceProfile{.serial = d.serial, .model = "M", .sdk = 34};
            view->battery[d.serial] = 80;
        }
        for (int i = 0; i < 12; ++i)
            view->remembered.remember_wifi(fmt::format("192.168.0.{}:5555", 10 + 3 * i),
                                           std::nullopt);
        view->selected = view->devices[1].serial;
        view->menu_bar_item_exists = [] { return true; };
        view->last_refresh = view->last_reconnect = view->last_battery = clock;
        view->tick(app);  // settles `online` and `running`
    }
};

void BM_TickNothingDue(benchmark::State& state) {
    use_scratch_home();
    Busy b;
    for (auto _ : state) b.view->tick(b.app);
}
BENCHMARK(BM_TickNothingDue)->Unit(benchmark::kMicrosecond);

void BM_TickTakesListing(benchmark::State& state) {
    use_scratch_home();
    Busy b(static_cast<int>(state.range(0)));
    bool offline = false;
    for (auto _ : state) {
        state.PauseTiming();
        offline = !offline;
        b.view->devices_task = finished_listing(phones(b.count, offline));
        state.ResumeTiming();
        b.view->tick(b.app);
    }
}
BENCHMARK(BM_TickTakesListing)->Arg(few_phones)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_TickStartsListing(benchmark::State& state) {
    use_scratch_home();
    setenv("PATH", "/nonexistent", 1);  // the listing job fails at once on its own thread
    Busy b;
    for (auto _ : state) {
        state.PauseTiming();
        b.view->devices_task.reset();
        b.view->devices =
            phones(b.count, false);  // an earlier job's failure may have emptied the list
        b.view->device_error.reset();
        b.clock += 3s;
        b.view->last_reconnect = b.view->last_battery = b.clock;
        state.ResumeTiming();
        b.view->tick(b.app);
    }
}
BENCHMARK(BM_TickStartsListing)->Unit(benchmark::kMicrosecond);

// What the menu-bar loop does with 1,000 phones: the snapshot it takes and compares on every
// 250 ms pass, and the menu it builds from it when a phone changed.
void BM_MenuBarSnapshot(benchmark::State& state) {
    use_scratch_home();
    Busy b(1000);
    auto last = b.view->snapshot();
    for (auto _ : state) benchmark::DoNotOptimize(b.view->snapshot() == last);
}
BENCHMARK(BM_MenuBarSnapshot)->Unit(benchmark::kMicrosecond);

void BM_MenuBarMenu(benchmark::State& state) {
    use_scratch_home();
    Busy b(1000);
    auto snapshots = b.view->snapshot();
    for (auto _ : state) benchmark::DoNotOptimize(menubar::imp::build_menu(snapshots, true));
}
BENCHMARK(BM_MenuBarMenu)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
