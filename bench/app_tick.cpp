// One pass of `Pocketglass::tick` with 50 phones listed (every profile known, batteries read, 12
// remembered Wi-Fi phones), on the UI thread's budget: goal ≤ 1 ms. Three passes: one where
// nothing is due, one that takes a finished listing in which a phone changed, and one that
// starts a listing (a worker thread).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <memory>

#include "app.hpp"
#include "application.hpp"
#include "scratch_home.hpp"

namespace {

using namespace std::chrono_literals;

constexpr int phone_count = 50;

std::vector<DeviceInfo> phones(bool first_offline) {
    std::vector<DeviceInfo> list;
    for (int i = 0; i < phone_count; ++i) {
        bool wifi = i % 3 == 0;
        auto serial = wifi ? fmt::format("192.168.1.{}:5555", i + 10) : fmt::format("R5CT{:07}", i);
        auto state = i == 0 && first_offline ? "offline" : i % 10 == 9 ? "unauthorized" : "device";
        list.push_back({.serial = serial, .state = state, .model = fmt::format("Model_{}", i),
                        .product = "p", .device = "d", .wireless = wifi});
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

    Busy() {
        view->devices = phones(false);
        for (const auto& d : view->devices) {
            view->profiles[d.serial] = DeviceProfile{.serial = d.serial, .model = "M", .sdk = 34};
            view->battery[d.serial] = 80;
        }
        for (int i = 0; i < 12; ++i)
            view->remembered.remember_wifi(fmt::format("192.168.1.{}:5555", 10 + 3 * i), std::nullopt);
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
    Busy b;
    bool offline = false;
    for (auto _ : state) {
        state.PauseTiming();
        offline = !offline;
        b.view->devices_task = finished_listing(phones(offline));
        state.ResumeTiming();
        b.view->tick(b.app);
    }
}
BENCHMARK(BM_TickTakesListing)->Unit(benchmark::kMicrosecond);

void BM_TickStartsListing(benchmark::State& state) {
    use_scratch_home();
    setenv("PATH", "/nonexistent", 1);  // the listing job fails at once on its own thread
    Busy b;
    for (auto _ : state) {
        state.PauseTiming();
        b.view->devices_task.reset();
        b.view->devices = phones(false);  // an earlier job's failure may have emptied the list
        b.view->device_error.reset();
        b.clock += 3s;
        b.view->last_reconnect = b.view->last_battery = b.clock;
        state.ResumeTiming();
        b.view->tick(b.app);
    }
}
BENCHMARK(BM_TickStartsListing)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
