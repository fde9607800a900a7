// A window's device pixels at fractional scale factors, read back from a private X server: a
// window manager (here the test, as a user's resize would) may give a window a size in device
// pixels that its whole logical pixels do not cover.
#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_test_support.hpp"
#include "element.hpp"
#include "kit_theme.hpp"
#include "paint.hpp"
#include "scoped_env.hpp"
#include "testing.hpp"
#include "window.hpp"
#include "x11_session.hpp"

// Last: Xlib defines macros (None, Bool) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A window may go while it is looked at: an error about it is no failure.
int ignore_error(Display*, XErrorEvent*) { return 0; }

// The test's own connection to the display: it resizes windows and reads what they show.
class Screen {
public:
    explicit Screen(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
        XSetErrorHandler(ignore_error);
    }
    ~Screen() {
        if (display_) XCloseDisplay(display_);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    void resize(unsigned long window, int width, int height) {
        XResizeWindow(display_, window, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        XSync(display_, False);
    }
    // The colours (0xRRGGBB) of a rectangle of `window`, row by row; empty when unreadable.
    std::vector<std::uint32_t> pixels(unsigned long window, int x, int y, int width, int height) {
        std::vector<std::uint32_t> colours;
        XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image) return colours;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                colours.push_back(
                    static_cast<std::uint32_t>(XGetPixel(image, column, row) & 0xffffff));
        XDestroyImage(image);
        return colours;
    }
    std::optional<std::uint32_t> pixel(unsigned long window, int x, int y) {
        auto one = pixels(window, x, y, 1, 1);
        if (one.empty()) return std::nullopt;
        return one.front();
    }

private:
    Display* display_;
};

// Every device pixel of the window is painted at every size: the last column and row, which
// its whole logical pixels may leave out, show the window's background, neither black (a window
// that grew) nor what an earlier frame put there (a window that shrank).
TEST(WindowEdges, EveryDevicePixelIsPaintedAtFractionalScales) {
    struct Case {
        const char* scale;
        std::vector<int> widths;  // in device pixels, each with a height 300 less
    };
    // At 1.75 the widths give every remainder of 7 device pixels (4 logical ones).
    const Case cases[] = {{"1.75", {1000, 1001, 1002, 1003, 1004, 1005, 1006}},
                          {"1.5", {1000, 1001, 1002}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("scale ") + c.scale);
        ScopedEnv factor("QT_SCALE_FACTOR", c.scale);
        auto session = X11Session::start();
        ASSERT_TRUE(session) << session.error();
        ScopedQtPlatform platform(session->display());
        kit_test::TestApp test;
        Screen screen(session->display());
        const std::uint32_t background =
            kit::qcolor(kit::theme(test.app).colors.background).rgb() & 0xffffff;
        const std::uint32_t earlier = 0xc80000;
        bool filled = false;  // the earlier frames fill the window in their own colour
        auto view = std::make_shared<kit::testing::FnView>([&](kit::Window&, kit::App&) {
            return filled ? kit::div().size_full().bg(kit::rgb(earlier)) : kit::div().size_full();
        });
        auto window = kit::Window::open(
            test.app, {.width = 200, .height = 100, .centered = false, .title = "edges"}, view);
        ASSERT_TRUE(window) << window.error();
        QWidget* surface = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowTitle() == "edges") surface = top;
        ASSERT_TRUE(surface);
        const auto id = static_cast<unsigned long>(surface->winId());

        // Resizes the window as a window manager would, waits until Qt has taken the size, then
        // shows a frame filled or not, and waits until it is on the screen to its last rows.
        auto show = [&](int width, int height, bool fill) {
            const QSize before = surface->size();
            screen.resize(id, width, height);
            ASSERT_TRUE(kit_test::process_until([&] { return surface->size() != before; }));
            filled = fill;
            (*window)->notify();
            const std::uint32_t colour = fill ? earlier : background;
            ASSERT_TRUE(kit_test::process_until([&] {
                return screen.pixel(id, width / 2, height / 2) == colour &&
                       screen.pixel(id, width - 3, height - 3) == colour;
            }));
        };
        // The last column and row of a window of `width` × `height`, which hold `allowed` only.
        auto edges_hold = [&](int width, int height, std::vector<std::uint32_t> allowed) {
            auto edges = screen.pixels(id, width - 1, 0, 1, height);
            auto row = screen.pixels(id, 0, height - 1, width, 1);
            edges.insert(edges.end(), row.begin(), row.end());
            if (edges.size() != static_cast<std::size_t>(width + height)) return false;
            return std::ranges::all_of(edges, [&](std::uint32_t colour) {
                return std::ranges::find(allowed, colour) != allowed.end();
            });
        };

        for (int width : c.widths) {
            SCOPED_TRACE(width);
            const int height = width - 300;
            // Grown, filled in the earlier colour: nothing black at its edges.
            show(width + 8, height + 8, true);
            EXPECT_TRUE(edges_hold(width + 8, height + 8, {earlier, background})) << "grown";
            // Shrunk, filled with the background: nothing of the earlier frame is left.
            show(width, height, false);
            EXPECT_TRUE(edges_hold(width, height, {background})) << "shrunk";
        }
        (*window)->close();
    }
}

}  // namespace
