// Where a window goes on its screen: its size where that fits with its frame, less where not,
// its minimum lowered on a screen too small for it, centred with the frame, never above or left
// of the free area.
#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app_test_support.hpp"
#include "element.hpp"
#include "scoped_env.hpp"
#include "testing.hpp"
#include "window.hpp"
#include "window_place.hpp"

namespace {

TEST(WindowPlace, TheWindowAndItsFrameFitTheFreeArea) {
    struct Case {
        const char* name;
        QRect area;
        QMargins frame;
        kit::WindowPlace place;
    };
    const QSize wanted(1120, 780), minimum(860, 560);
    const Case cases[] = {
        {"room to spare",
         QRect(0, 0, 1920, 1080),
         QMargins(1, 21, 1, 4),
         {QSize(1120, 780), minimum, QPoint(399, 137)}},
        {"a panel above",
         QRect(0, 40, 1920, 1040),
         QMargins(1, 21, 1, 4),
         {QSize(1120, 780), minimum, QPoint(399, 157)}},
        {"1920 × 1080 at 1.5",
         QRect(0, 0, 1280, 720),
         QMargins(1, 13, 1, 3),
         {QSize(1120, 704), minimum, QPoint(79, 0)}},
        {"1920 × 1080 at 1.75",
         QRect(0, 0, 1097, 617),
         QMargins(1, 12, 1, 2),
         {QSize(1095, 603), minimum, QPoint(0, 0)}},
        {"smaller than the minimum",
         QRect(0, 0, 800, 500),
         QMargins(1, 21, 1, 4),
         {QSize(798, 475), QSize(798, 475), QPoint(0, 0)}},
        {"a second screen",
         QRect(1920, 0, 1280, 1024),
         QMargins(0, 0, 0, 0),
         {QSize(1120, 780), minimum, QPoint(2000, 122)}},
        {"no room at all",
         QRect(0, 0, 10, 10),
         QMargins(1, 21, 1, 4),
         {QSize(8, 1), QSize(8, 1), QPoint(0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto place = kit::place_window(wanted, minimum, c.area, c.frame);
        EXPECT_EQ(place.size, c.place.size);
        EXPECT_EQ(place.minimum, c.place.minimum);
        EXPECT_EQ(place.frame, c.place.frame);
    }
}

// A shown window on screens of several sizes and scales: the whole of it, frame included, lies in
// the screen's free area, at the size asked where that fits.
TEST(WindowPlace, AShownWindowFitsItsScreen) {
    struct Case {
        const char* scale;
        ScopedQtPlatform::Screen screen;
        bool fits;  // 1120 × 780 and a frame
    };
    const Case cases[] = {{"1", {1920, 1080}, true},
                          {"1.5", {1920, 1080}, false},
                          {"1.75", {1920, 1080}, false},
                          {"1", {800, 500}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.screen.width << " × " << c.screen.height << " at " << c.scale);
        ScopedEnv factor("QT_SCALE_FACTOR", c.scale);
        ScopedQtPlatform platform(c.screen);
        kit_test::TestApp test;
        auto view = std::make_shared<kit::testing::FnView>(
            [](kit::Window&, kit::App&) { return kit::div().size_full(); });
        auto window = kit::Window::open(
            test.app,
            {.width = 1120, .height = 780, .min_width = 860, .min_height = 560, .title = "placed"},
            view);
        ASSERT_TRUE(window) << window.error();
        QWidget* surface = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowTitle() == "placed") surface = top;
        ASSERT_TRUE(surface);
        bool painted = false;
        test.app.after_first_frame([&](kit::App&) { painted = true; });
        ASSERT_TRUE(kit_test::process_until([&] { return painted; }));

        const QRect area = surface->screen()->availableGeometry();
        EXPECT_TRUE(area.contains(surface->frameGeometry()))
            << "frame " << surface->frameGeometry().x() << "," << surface->frameGeometry().y()
            << " " << surface->frameGeometry().width() << " × "
            << surface->frameGeometry().height();
        EXPECT_NE(surface->geometry(), surface->frameGeometry()) << "a frame";
        EXPECT_EQ(surface->size() == QSize(1120, 780), c.fits);
        EXPECT_LE(surface->minimumWidth(), surface->width());
        EXPECT_LE(surface->minimumHeight(), surface->height());
        if (c.fits) {
            // Centred with the frame that was guessed before the window was framed.
            const QRect frame = surface->frameGeometry();
            EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 4);
            EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 16);
        }
        (*window)->close();
    }
}

}  // namespace
