// Render, layout and paint of a page-sized tree (about 400 elements) at 1120 × 780, the size of
// the main window, with warm caches as in every frame after the first. Goal: median ≤ 4 ms.
// The "icon_builds" counter must stay 0: a frame with nothing new builds no icon again.
#include <benchmark/benchmark.h>

#include "application.hpp"
#include "components.hpp"
#include "testing.hpp"
#include "theme.hpp"
#include "ui.hpp"
#include "layout.hpp"

namespace {

// Counts the element and all its descendants by recursion, so a div holding two texts gives 3; the
// render benchmark reports this as its "elements" counter.
std::size_t count(const kit::Element& e) {
    std::size_t n = 1;
    for (const auto& c : e.child_elements()) n += count(c);
    return n;
}

// Builds the 236 px sidebar as a column: a header with an icon tile and the name, the navigation
// rows, an empty spacer, then the phone rows.
kit::Element sidebar() {
    auto nav = kit::div().flex_col().gap(kit::px(2));
    // Each pair is a label and an icon name; the table has eight pages, so the navigation has
    // eight rows.
    const char* pages[][2] = {{"Mirror", "smartphone"},  {"Creator", "pointer"},
                              {"Camera", "camera"},      {"Desktop", "monitor"},
                              {"Game", "gamepad-2"},     {"Wi-Fi", "wifi"},
                              {"Doctor", "stethoscope"}, {"Settings", "settings"}};
    // The label also forms the row's id, so "Mirror" gives "nav-Mirror" and every row's id differs
    // from the others.
    for (auto& [label, icon] : pages)
        nav.child(kit::div()
                      .id(std::string("nav-") + label)
                      .flex_row()
                      .w_full()
                      .items_center()
                      .gap(kit::px(10))
                      .py(kit::px(7))
                      .px(kit::rem(0.75))
                      .rounded(kit::px(9))
                      .cursor_pointer()
                      .text_size(kit::rem(0.875))
                      .text_color(ui::colors::secondary_text())
                      .hover(ui::nav_item_hover())
                      .child(kit::icon(icon).size(kit::px(16)))
                      .child(kit::div().flex_1().child(kit::text(label))));
    // Three phone rows, each id built from "dev" and its index 0 to 2, so no two rows share an id.
    auto phones = kit::div().flex_col().gap(kit::rem(0.25));
    // Each row's name sits in a flex_1 div with min_w(0) and truncate, so a long name can shrink
    // and be cut instead of widening the 236 px sidebar.
    for (int i = 0; i < 3; ++i)
        phones.child(
            kit::div()
                .id(kit::ElementId("dev", static_cast<std::size_t>(i)))
                .flex_row()
                .w_full()
                .items_center()
                .py(kit::px(7))
                .px(kit::rem(0.5))
                .gap(kit::rem(0.5))
                .rounded(kit::px(9))
                .border_1()
                .border_color(kit::transparent_black())
                .hover(ui::phone_row_hover())
                .child(kit::icon("usb").size(kit::px(14)).text_color(ui::colors::muted_text()))
                .child(kit::div()
                           .flex_1()
                           .min_w(kit::px(0))
                           .truncate()
                           .text_size(kit::rem(0.875))
                           .child(kit::text("Pixel 8 Pro number " + std::to_string(i))))
                .child(ui::chip(std::nullopt, "USB", kit::rgb(0x8b8cf8))));
    // The empty flex_1 div between the navigation and the phones takes the leftover height, which
    // pushes the phone list to the bottom of the column.
    return kit::div()
        .flex_col()
        .w(kit::px(236))
        .flex_shrink_0()
        .h_full()
        .p(kit::rem(0.75))
        .gap(kit::rem(1))
        .bg(kit::hsla(0.66f, 0.3f, 0.06f, 0.55f))
        .border_r(kit::px(1))
        .border_color(ui::colors::white_at(0.08f))
        .child(kit::div()
                   .flex_row()
                   .items_center()
                   .gap(kit::px(10))
                   .px(kit::rem(0.5))
                   .child(ui::icon_tile("monitor-smartphone", 30))
                   .child(kit::div()
                              .flex_col()
                              .child(kit::div().font_weight(700).child(kit::text("Pocketglass")))
                              .child(ui::muted("Version 2.1.0"))))
        .child(std::move(nav))
        .child(kit::div().flex_1())
        .child(std::move(phones));
}

// Builds the content pane: a heading, a device card with a Start button, then five identical
// Quality cards, which make up most of the tree's elements.
kit::Element page() {
    // Each pair is a value and its label; the value 0 is labelled "Full".
    std::vector<std::pair<int, std::string>> sizes{
        {720, "720p"}, {1280, "1280"}, {1600, "1600"}, {1920, "1080p"}, {0, "Full"}};
    std::vector<std::pair<int, std::string>> fps{
        {30, "30 fps"}, {60, "60 fps"}, {90, "90 fps"}, {120, "120 fps"}};
    auto column =
        kit::div()
            .flex_col()
            .gap(kit::rem(1))
            .child(kit::div()
                       .flex_col()
                       .gap(kit::rem(0.25))
                       .child(kit::div()
                                  .text_size(kit::rem(1.5))
                                  .font_weight(700)
                                  .child(kit::text("Mirror")))
                       .child(ui::secondary("See and control your phone in a window.")))
            .child(ui::card().child(
                kit::div()
                    .flex_row()
                    .items_center()
                    .gap(kit::rem(1))
                    .child(ui::icon_tile("smartphone", 56))
                    .child(
                        kit::div()
                            .flex_col()
                            .flex_1()
                            .min_w(kit::px(0))
                            .gap(kit::rem(0.25))
                            .child(kit::div()
                                       .text_size(kit::rem(1.25))
                                       .font_weight(700)
                                       .truncate()
                                       .child(kit::text("Pixel 8 Pro")))
                            .child(ui::secondary("Google · Android 14 · 1344×2992"))
                            .child(kit::div()
                                       .flex_row()
                                       .gap(kit::rem(0.5))
                                       .child(ui::chip(kit::Icon("usb"), "USB", kit::rgb(0x8b8cf8)))
                                       .child(ui::chip(kit::Icon("sparkles"), "Fast USB profile",
                                                       kit::rgb(0xb4b8c8)))))
                    .child(ui::cta("start", "play", "Start", true, false, {}))));
    // Each card gets two segmented rows and three switch rows, so five cards hold 25 setting rows.
    for (int c = 0; c < 5; ++c) {
        auto card = ui::card().child(ui::card_title("activity", "Quality"));
        // The card index goes into the control's id, giving "size0" to "size4", so the five cards
        // never repeat an id.
        card.child(ui::setting_row(
            "Resolution", "Longest side. Lower is smoother on Wi-Fi.",
            ui::segmented<int>("size" + std::to_string(c), sizes, 1920, [](int, kit::App&) {})));
        card.child(ui::setting_row(
            "Frame rate", "Higher feels smoother if the phone keeps up.",
            ui::segmented<int>("fps" + std::to_string(c), fps, 60, [](int, kit::App&) {})));
        // Switch ids use c * 3 + s, so card 1's third switch is "sw-5" and the ids run from "sw-0"
        // to "sw-14" without repeats; s % 2 == 0 turns the first and third switch of each card on.
        for (int s = 0; s < 3; ++s)
            card.child(ui::setting_row(
                "Keep the phone awake", "The screen will not lock while connected.",
                kit::switch_control("sw-" + std::to_string(c * 3 + s), s % 2 == 0, {})));
        column.child(std::move(card));
    }
    // The pane scrolls vertically, and min_w(0) lets the row shrink it beside the sidebar; the
    // inner column is capped at 860 px and centred with mx_auto.
    return kit::div()
        .id("content")
        .flex_1()
        .h_full()
        .min_w(kit::px(0))
        .overflow_y_scroll()
        .child(kit::div()
                   .w_full()
                   .max_w(kit::px(860))
                   .mx_auto()
                   .p(kit::rem(2))
                   .child(std::move(column)));
}

// Builds the whole window as a full-size root with a gradient fill, holding a row of the sidebar
// and the page; every benchmark pass calls it anew, so building the tree is timed too.
kit::Element window_tree() {
    return kit::div()
        .size_full()
        .relative()
        .bg(kit::linear_gradient(160, kit::stop(kit::hsla(0.67f, 0.42f, 0.14f, 1), 0),
                                 kit::stop(kit::hsla(0.68f, 0.30f, 0.07f, 1), 1)))
        .text_color(ui::colors::main_text())
        .child(kit::div().flex_row().size_full().child(sidebar()).child(page()));
}

// Each timed pass builds the tree, counts it and draws it, so all three costs fall inside the
// measured time.
void BM_RenderLayoutPaint(benchmark::State& state) {
    kit::App cx;
    theme::apply_theme(cx);
    kit::testing::Canvas canvas(cx, 1120, 780);
    canvas.frame(window_tree());  // the first frame fills the caches
    // The icon count is taken after the warm-up frame, so the counter shows only icons built in
    // the timed frames.
    std::size_t icons = canvas.icon_renders();
    std::size_t elements = 0;
    for (auto _ : state) {
        kit::Element tree = window_tree();
        // The counting is also inside the timed loop, so its cost is part of every measured frame.
        elements = count(tree);
        canvas.frame(tree);
    }
    state.counters["elements"] = static_cast<double>(elements);
    // Any value above 0 here means a frame with nothing new built an icon again.
    state.counters["icon_builds"] = static_cast<double>(canvas.icon_renders() - icons);
}
// Times layout alone with a FixedMeasurer, leaving out the theme, the canvas and painting.
void BM_RenderLayout(benchmark::State& state) {
    kit::testing::FixedMeasurer measurer;
    for (auto _ : state) {
        kit::Element tree = window_tree();
        // The window size 1120 × 780 matches the canvas of the paint benchmark, so the two timings
        // describe the same layout.
        kit::LayoutNode n = kit::layout::compute(tree, 1120, 780, {.measurer = &measurer});
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_RenderLayout)->Unit(benchmark::kMillisecond);

// Five repetitions with only the aggregates reported give the median that the goal is set against.
BENCHMARK(BM_RenderLayoutPaint)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
