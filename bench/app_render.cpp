// Render, layout and paint of the two busiest pages as the window shows them, at 1120 × 780 with
// warm caches: the Mirror page with two phones, one live, every setting card and the open
// session log of 80 lines (the log holds 200), and the Wi-Fi page with its QR code, found and
// remembered phones. While the log is open and lines arrive the window draws a frame on every
// 150 ms pass, so goal: median ≤ 4 ms. Also each page's first frame with everything cold (a fresh
// App), and each other page's first visit as the program makes it (after it prepared the pages
// following its first frame), and the Mirror page's frame at device pixel ratio 2. And the Mirror
// page with 1,000 phones in the sidebar, the most a listing names: every frame, and the first one,
// which measures every name. Also what an idle pass costs while the log is open: the request the
// poll loop makes, which the window answers without rendering, and beside it a forced frame that
// changes nothing (rendered and compared, neither laid out nor painted).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <QCoreApplication>

#include <expected>
#include <functional>
#include <optional>

#include "app.hpp"
#include "application.hpp"
#include "scratch_home.hpp"
#include "shell.hpp"
#include "testing.hpp"
#include "theme.hpp"
#include "window.hpp"

namespace {

std::shared_ptr<Pocketglass> mirror_page_state() {
    auto view = std::make_shared<Pocketglass>(Pocketglass::Clock::now);
    view->devices = {DeviceInfo{.serial = "R5CT1234ABC", .state = "device", .model = "SM_S911B"},
                     DeviceInfo{.serial = "192.168.1.40:5555",
                                .state = "device",
                                .model = "Pixel_7",
                                .wireless = true}};
    view->profiles["R5CT1234ABC"] = DeviceProfile{.serial = "R5CT1234ABC",
                                                  .model = "Galaxy S23",
                                                  .brand = "samsung",
                                                  .release = "14",
                                                  .width = 1080,
                                                  .height = 2340,
                                                  .sdk = 34,
                                                  .audio_supported = true,
                                                  .has_h265 = true};
    view->selected = "R5CT1234ABC";
    view->running = {"192.168.1.40:5555"};
    view->status = {true, "Session started."};
    view->log_expanded = true;
    for (int i = 0; i < 200; ++i)
        view->log.push(i % 4 ? "INFO: Renderer: opengl 3.3, texture " + std::to_string(i)
                             : "Attempt 1/1: scrcpy --serial=R5CT1234ABC --max-size=1920 "
                               "--max-fps=60 --video-codec=h264");
    return view;
}

// The Wi-Fi page while a QR pairing waits, with two phones found nearby and three remembered.
std::shared_ptr<Pocketglass> wifi_page_state() {
    auto view = mirror_page_state();
    view->page = Page::Wifi;
    auto waiting = std::make_shared<tasks::Channel<WifiOutcome>>();
    view->qr.emplace(qr_modules("WIFI:T:ADB;S:pocketglass-k3v9x2qa;P:8hq2mz4tw7;;"),
                     std::make_shared<std::atomic<bool>>(false), TaskHandle<WifiOutcome>(waiting));
    view->discovered = {
        MdnsService{.name = "adb-R5CT1234ABC-x1", .address = "192.168.1.41:37001", .connect = true},
        MdnsService{.name = "adb-2B0A1F-y2", .address = "192.168.1.42:41433", .connect = true}};
    for (const char* address : {"192.168.1.40:5555", "192.168.1.43:5555", "192.168.1.44:5555"})
        view->remembered.remember_wifi(address, "Pixel 7");
    return view;
}

// The Mirror page with 1,000 phones listed, every tenth waiting for the user's consent.
std::shared_ptr<Pocketglass> many_phones_state() {
    auto view = mirror_page_state();
    view->devices.clear();
    for (int i = 0; i < 1000; ++i) {
        bool wifi = i % 3 == 0;
        view->devices.push_back(
            DeviceInfo{.serial = wifi ? fmt::format("192.168.{}.{}:5555", i / 200, i % 200 + 10)
                                      : fmt::format("R5CT{:07}", i),
                       .state = i % 10 == 9 ? "unauthorized" : "device",
                       .model = fmt::format("Model_{}", i),
                       .wireless = wifi});
    }
    view->selected = view->devices[1].serial;
    view->running = {view->devices[3].serial};
    view->log_expanded = false;
    return view;
}

// Every page in turn (in the order of `Page`), the Wi-Fi page with its QR code, the others with
// the Mirror page's phones: warm frames (goal: median ≤ 2 ms) and first frames (goal: ≤ 8.3 ms,
// one frame at 120 Hz).
std::shared_ptr<Pocketglass> page_state(Page page) {
    auto view = page == Page::Wifi ? wifi_page_state() : mirror_page_state();
    view->page = page;
    return view;
}

// An unshown window of the size the figures draw at, showing `view`.
std::expected<std::shared_ptr<kit::Window>, std::string> open_unshown(
    kit::App& cx, const std::shared_ptr<Pocketglass>& view) {
    return kit::Window::open(cx, {.width = 1120, .height = 780, .centered = false, .show = false},
                             std::make_shared<kit::Root>(view));
}

// Frames of the page that `make_state` shows, at `ratio` device pixels per logical pixel. Warm: a
// first frame has filled the caches; cold: every frame is a page's first in a process that has
// drawn nothing yet (a fresh App, whose windows and canvases share their caches).
void frames(benchmark::State& state,
            const std::function<std::shared_ptr<Pocketglass>()>& make_state, bool warm,
            double ratio = 1) {
    use_scratch_home();
    kit::testing::ensure_qt();
    kit::App cx;
    theme::apply_theme(cx);
    auto view = make_state();
    auto window = open_unshown(cx, view);
    if (!window) {
        state.SkipWithError(window.error().c_str());
        return;
    }
    std::optional<kit::App> fresh;
    std::optional<kit::testing::Canvas> canvas;
    canvas.emplace(cx, 1120, 780, ratio);
    if (warm) canvas->frame(view->render(**window, cx));
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            canvas.reset();
            fresh.emplace();
            theme::apply_theme(*fresh);
            canvas.emplace(*fresh, 1120, 780, ratio);
            state.ResumeTiming();
        }
        canvas->frame(view->render(**window, cx));
    }
    canvas.reset();
    (*window)->close();
    QCoreApplication::processEvents();  // the closed window's last events, while its App lives
}

// A page's first visit as the program makes it: a fresh App opens its window on the Mirror page,
// draws that first frame, then prepares the other pages as it does after its first frame; then
// the user opens page N. The window's own caches are the canvas's (the App's).
void first_visit(benchmark::State& state, Page page) {
    use_scratch_home();
    kit::testing::ensure_qt();
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<kit::App> cx;
        cx.emplace();
        theme::apply_theme(*cx);
        auto view = page_state(Page::Mirror);
        auto window = open_unshown(*cx, view);
        if (!window) {
            state.SkipWithError(window.error().c_str());
            return;
        }
        std::optional<kit::testing::Canvas> canvas;
        canvas.emplace(*cx, 1120, 780);
        canvas->frame(view->render(**window, *cx));
        bool prepared = false;
        shell::prepare_pages(*window, view, *cx, [&] { prepared = true; });
        while (!prepared) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        view->page = page;
        state.ResumeTiming();
        canvas->frame(view->render(**window, *cx));
        state.PauseTiming();
        canvas.reset();
        (*window)->close();
        window = {};
        QCoreApplication::processEvents();  // the closed window's last events, while its App lives
        cx.reset();
        state.ResumeTiming();
    }
}

void BM_MirrorPageRenderLayoutPaint(benchmark::State& state) {
    frames(state, mirror_page_state, true);
}

// The Mirror page with the log open, drawn once in an unshown window; `pass` runs once per
// iteration and must neither lay out again nor render more than `renders_each` times.
void idle_passes(benchmark::State& state, std::size_t renders_each,
                 const std::function<void(kit::Window&, Pocketglass&)>& pass) {
    use_scratch_home();
    kit::testing::ensure_qt();
    kit::App cx;
    theme::apply_theme(cx);
    auto view = mirror_page_state();
    auto window = open_unshown(cx, view);
    if (!window) {
        state.SkipWithError(window.error().c_str());
        return;
    }
    QCoreApplication::processEvents();  // the frame asked for at opening, not one pending
    std::size_t renders = (*window)->renders();
    for (auto _ : state) pass(**window, *view);
    if ((*window)->layouts() != 1) state.SkipWithError("an unchanged frame was laid out again");
    if ((*window)->renders() - renders != renders_each * state.iterations())
        state.SkipWithError("the pass rendered more or less often than it should");
    (*window)->close();
}

// A frame forced with nothing changed: rendered and compared, not laid out.
void BM_MirrorPageUnchangedFrame(benchmark::State& state) {
    idle_passes(state, 1, [](kit::Window& window, Pocketglass&) { window.render_now(); });
}
BENCHMARK(BM_MirrorPageUnchangedFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// The open log's request of an idle pass, as the poll loop makes it: nothing new, no render.
void BM_MirrorPageIdleRequest(benchmark::State& state) {
    idle_passes(state, 0, [](kit::Window&, Pocketglass& view) { view.follow_log(); });
}
BENCHMARK(BM_MirrorPageIdleRequest)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MirrorPageRenderLayoutPaint)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// As a screen of twice the density (or QT_SCALE_FACTOR=2) draws it: four device pixels for each.
// Its CPU time is the whole process's, the threads of Qt's pool that help fill its pixels too.
void BM_MirrorPageFrameAtRatio2(benchmark::State& state) {
    frames(state, mirror_page_state, true, 2);
}
BENCHMARK(BM_MirrorPageFrameAtRatio2)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
void BM_WifiPageRenderLayoutPaint(benchmark::State& state) { frames(state, wifi_page_state, true); }
BENCHMARK(BM_WifiPageRenderLayoutPaint)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
void BM_MirrorPageFirstFrame(benchmark::State& state) { frames(state, mirror_page_state, false); }
BENCHMARK(BM_MirrorPageFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
void BM_WifiPageFirstFrame(benchmark::State& state) { frames(state, wifi_page_state, false); }
BENCHMARK(BM_WifiPageFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
void BM_PageFrame(benchmark::State& state) {
    frames(
        state, [page = static_cast<Page>(state.range(0))] { return page_state(page); }, true);
}
BENCHMARK(BM_PageFrame)
    ->DenseRange(0, 7)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
void BM_PageFirstFrame(benchmark::State& state) {
    frames(
        state, [page = static_cast<Page>(state.range(0))] { return page_state(page); }, false);
}
BENCHMARK(BM_PageFirstFrame)
    ->DenseRange(0, 7)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
void BM_PageFirstVisit(benchmark::State& state) {
    first_visit(state, static_cast<Page>(state.range(0)));
}
BENCHMARK(BM_PageFirstVisit)
    ->DenseRange(1, 7)
    ->Iterations(10)  // each one starts a fresh App and prepares seven pages first
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
void BM_ManyPhonesRenderLayoutPaint(benchmark::State& state) {
    frames(state, many_phones_state, true);
}
BENCHMARK(BM_ManyPhonesRenderLayoutPaint)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
void BM_ManyPhonesFirstFrame(benchmark::State& state) { frames(state, many_phones_state, false); }
BENCHMARK(BM_ManyPhonesFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
