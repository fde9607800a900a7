// The first window on a screen of 1920 × 1080 under openbox, with trayer's panel, at the scale
// factors of common screens: it lies whole in the area the window manager leaves to windows and
// the panel does not cover, its title bar included, at its usual size where that fits and smaller
// where not, and its last column and row are painted. Pictures of the screen go to the test output
// folder.
#include <cmath>
#include <cstdint>

#include "e2e_support.hpp"
#include "scoped_env.hpp"
#include "testing.hpp"
#include "x11_windows.hpp"

using namespace e2e;

namespace {

using Box = x11_test::Display::Box;

bool inside(const Box& box, const Box& area) {
    return box.x >= area.x && box.y >= area.y && box.x + box.width <= area.x + area.width &&
           box.y + box.height <= area.y + area.height;
}

bool overlap(const Box& a, const Box& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

class FirstWindow : public WholeApp, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        auto session = X11Session::start(
            {.window_manager = true, .tray = true, .width = 1920, .height = 1080});
        ASSERT_TRUE(session) << session.error();
        x.emplace(std::move(*session));
    }
    ScopedEnv scale_factor{"QT_SCALE_FACTOR", fmt::format("{}", GetParam())};
};

TEST_P(FirstWindow, FitsTheScreenWithItsTitleBar) {
    const double scale = GetParam();
    start();
    ASSERT_TRUE(program->wait_for("a first frame",
                                  [](const json& p) { return p.value("frames", 0L) > 0; }));
    x11_test::Display display(x->display());
    const auto window = std::stoul(program->window());
    const auto area = display.work_area();
    const auto panels = display.panels();
    ASSERT_TRUE(area);
    ASSERT_EQ(panels.size(), 1u) << "trayer's";
    // The window manager frames the window, and the program may then move it into the area,
    // where trayer's panel, which reserves no room for itself, hides nothing of it.
    std::optional<Box> frame;
    EXPECT_TRUE(wait_until([&] {
        frame = display.framed(window);
        return frame && inside(*frame, *area) && !overlap(*frame, panels.front());
    })) << "the frame at "
        << (frame ? frame->x : -1) << ", " << (frame ? frame->y : -1) << ", "
        << (frame ? frame->width : -1) << " × " << (frame ? frame->height : -1);
    const auto client = display.placed(window);
    ASSERT_TRUE(frame && client);

    // Each way: the usual size where it fits with the frame, else less, and never less than the
    // least size where that fits.
    struct Axis {
        const char* name;
        int size, frame, room;
        double usual, least;
    };
    const Axis axes[] = {{"width", client->width, frame->width - client->width, area->width,
                          1120 * scale, 860 * scale},
                         {"height", client->height, frame->height - client->height,
                          area->height - panels.front().height, 780 * scale, 560 * scale}};
    for (const Axis& a : axes) {
        SCOPED_TRACE(a.name);
        if (a.usual + a.frame <= a.room) {
            EXPECT_LE(std::abs(a.size - a.usual), 1.0);
        } else {
            EXPECT_LT(a.size, a.usual);
            EXPECT_GE(a.size, a.least);
        }
    }

    // Every device pixel painted: none of the last column and row is left black.
    auto edges = display.pixels(window, client->width - 1, 0, 1, client->height);
    auto row = display.pixels(window, 0, client->height - 1, client->width, 1);
    edges.insert(edges.end(), row.begin(), row.end());
    ASSERT_EQ(edges.size(), static_cast<std::size_t>(client->width + client->height));
    EXPECT_EQ(std::ranges::count(edges, 0x000000u), 0);

    EXPECT_TRUE(display.save_screen(kit::testing::output_dir() /
                                    fmt::format("first-window-at-{}.png", scale)));
}

INSTANTIATE_TEST_SUITE_P(WholeApp, FirstWindow, ::testing::Values(1.0, 1.5, 1.75),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return fmt::format("Scale{}", std::lround(info.param * 100));
                         });

}  // namespace
