// Render, layout and paint of the Mirror page as the window shows it: two phones, one live,
// every setting card and the open session log of 80 lines (the log holds 200), at 1120 × 780
// with warm caches. While the log is open the window draws a frame on every 150 ms pass, so
// goal: median ≤ 4 ms.
#include <benchmark/benchmark.h>

#include "app.hpp"
#include "application.hpp"
#include "scratch_home.hpp"
#include "testing.hpp"
#include "theme.hpp"
#include "window.hpp"

namespace {

std::shared_ptr<Pocketglass> mirror_page_state() {
    auto view = std::make_shared<Pocketglass>(Pocketglass::Clock::now);
    view->devices = {DeviceInfo{.serial = "R5CT1234ABC", .state = "device", .model = "SM_S911B"},
                     DeviceInfo{.serial = "192.168.1.40:5555", .state = "device", .model = "Pixel_7", .wireless = true}};
    view->profiles["R5CT1234ABC"] = DeviceProfile{.serial = "R5CT1234ABC", .model = "Galaxy S23", .brand = "samsung",
                                                  .release = "14", .width = 1080, .height = 2340, .sdk = 34,
                                                  .audio_supported = true, .has_h265 = true};
    view->selected = "R5CT1234ABC";
    view->running = {"192.168.1.40:5555"};
    view->status = {true, "Session started."};
    view->log_expanded = true;
    for (int i = 0; i < 200; ++i)
        view->log.push(i % 4 ? "INFO: Renderer: opengl 3.3, texture " + std::to_string(i)
                             : "Attempt 1/1: scrcpy --serial=R5CT1234ABC --max-size=1920 --max-fps=60 --video-codec=h264");
    return view;
}

void BM_MirrorPageRenderLayoutPaint(benchmark::State& state) {
    use_scratch_home();
    kit::testing::ensure_qt();
    kit::App cx;
    theme::apply_theme(cx);
    auto view = mirror_page_state();
    auto window = kit::Window::open(cx, {.width = 1120, .height = 780, .centered = false, .show = false},
                                    std::make_shared<kit::Root>(view));
    if (!window) {
        state.SkipWithError(window.error().c_str());
        return;
    }
    kit::testing::Canvas canvas(cx, 1120, 780);
    canvas.frame(view->render(**window, cx));  // the first frame fills the caches
    for (auto _ : state) canvas.frame(view->render(**window, cx));
    (*window)->close();
}
BENCHMARK(BM_MirrorPageRenderLayoutPaint)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
