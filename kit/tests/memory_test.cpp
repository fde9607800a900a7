// What frames keep in memory. A window resized by dragging draws its rounded gradients and wraps
// its texts anew at every size it passes: through a long resize at ratio 2 every cache stays
// within its budget, and the allocator, asked how much it has taken from the system, has taken
// no more than the sum of those budgets.
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <utility>
#include <vector>

#include "application.hpp"
#include "paint.hpp"
#include "testing.hpp"

namespace {

// The bytes the allocator holds from the system: its arenas, and the blocks mapped on their own.
std::size_t allocator_bytes() {
    struct mallinfo2 m = mallinfo2();
    return m.arena + m.hblkhd;
}

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;  // its own allocator: mallinfo2 knows nothing of it
#else
    return false;
#endif
}

// Sizes a drag passes between 860 × 560 and 1300 × 900: out to the largest and back.
std::vector<std::pair<int, int>> drag(int steps) {
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < steps; ++i)
        sizes.emplace_back(860 + 440 * i / steps, 560 + 340 * i / steps);
    for (int i = steps; i-- > 0;) sizes.emplace_back(861 + 440 * i / steps, 561 + 340 * i / steps);
    return sizes;
}

// As a page looks: a gradient behind, a rounded gradient card with a border and wrapped texts in
// it, icons, and a long text below that wraps into many lines.
kit::Element page() {
    auto card = kit::div()
                    .w_full()
                    .flex_col()
                    .gap(kit::px(8))
                    .p(kit::px(24))
                    .rounded(kit::px(14))
                    .border_1()
                    .border_color(kit::rgba(0xffffff1a))
                    .bg(kit::linear_gradient(120, kit::stop(kit::hsla(0.68f, 0.8f, 0.6f, 0.22f), 0),
                                             kit::stop(kit::hsla(0.78f, 0.7f, 0.55f, 0.08f), 1)));
    for (const char* icon : {"wifi", "usb", "camera"})
        card.child(
            kit::div()
                .flex_row()
                .gap(kit::px(8))
                .child(kit::icon(icon).size(kit::px(16)))
                .child(kit::text(
                    std::string("Turn on USB debugging, then tap Build number seven times: ") +
                    icon)));
    std::string log;
    for (int line = 0; line < 300; ++line)
        log += "INFO: Renderer: opengl 3.3, texture " + std::to_string(line) + " of the session. ";
    return kit::div()
        .size_full()
        .flex_col()
        .gap(kit::px(16))
        .p(kit::px(32))
        .bg(kit::linear_gradient(160, kit::stop(kit::hsla(0.67f, 0.42f, 0.14f, 1), 0),
                                 kit::stop(kit::hsla(0.68f, 0.30f, 0.07f, 1), 1)))
        .child(std::move(card))
        .child(kit::div().text_size(kit::px(13)).child(kit::text(std::move(log))));
}

TEST(Memory, ALongResizeAtRatio2StaysWithinTheCachesBudgets) {
    kit::App app;
    auto caches = kit::drawing(app);  // one set of caches for every size
    kit::testing::Canvas(app, 860, 560, 2).frame(page());
    const std::size_t before = allocator_bytes();
    std::size_t budgets = 0;
    for (const kit::CacheUse& use : caches->painter.cache_use())
        if (use.bytes) budgets += use.budget;
    for (auto [width, height] : drag(20)) {
        // A surface of its own at each size, as a resized window gets.
        kit::testing::Canvas canvas(app, static_cast<float>(width), static_cast<float>(height), 2);
        canvas.frame(page());
        for (const kit::CacheUse& use : caches->painter.cache_use())
            ASSERT_LE(use.cost, use.budget) << use.name << " at " << width << " × " << height;
    }
    for (const kit::CacheUse& use : caches->painter.cache_use()) {
        if (use.name == "box pictures" || use.name == "prepared texts") {
            EXPECT_GT(use.let_go, 0u) << use.name << ": the resize did not fill it";
        }
    }
    if (sanitized()) GTEST_SKIP() << "the allocator is the sanitizer's";
    EXPECT_LE(allocator_bytes() - std::min(before, allocator_bytes()), budgets)
        << "the allocator took this from the system beyond what it had, the caches' budgets being "
        << budgets;
}

}  // namespace
