// The mode pages: empty state, phone card with Start or Stop, status line, and pictures of the
// pages in a realistic state at the usual and the smallest window size.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "page_fixture.hpp"
#include "prefs.hpp"

namespace {

namespace kt = kit::testing;

using SessionPage = PageTest;

// Two phones on USB and Wi-Fi, the Wi-Fi one live in Camera and remembered, a phone waiting for
// its user's permission, a banner, a status message and a filled session log.
void realistic_state(PageTest& t, Pocketglass& view, kit::App& app) {
    (void)t;
    view.remembered.remember_wifi("192.168.1.40:5555", "Pixel 7");
    app.set_global(Live{RemoteConfig{
        .version = 3, .banner = Banner{"Pocketglass 2.2 is out with faster Wi-Fi pairing.", "https://example.com/news"}}});
    view.status = {true, "Session started."};
    for (int i = 1; i <= 30; ++i)
        view.log.push(i % 3 ? "INFO: Renderer: opengl 3.3 (frame " + std::to_string(i) + ")"
                            : "Attempt 1/1: scrcpy --serial=R5CT1234ABC --max-size=1920 --max-fps=60 --video-codec=h264 --video-bit-rate=8M --stay-awake --window-title=Galaxy S23");
}

TEST_F(SessionPage, PicturesOfTheModePages) {
    select_phone("R5CT1234ABC");
    view->profiles["R5CT1234ABC"].model = "Galaxy S23";
    view->profiles["R5CT1234ABC"].brand = "samsung";
    view->profiles["R5CT1234ABC"].has_h265 = true;
    view->devices[0].model = "SM_S911B";
    add_phone("192.168.1.40:5555", "device", "Pixel_7", true);
    start_session("192.168.1.40:5555", Mode::Camera);
    realistic_state(*this, *view, app);
    struct Picture {
        const char* name;
        Page page;
        float width, height;
        bool log_open;
    };
    const Picture pictures[] = {
        {"mirror-page-1120x780", Page::Mirror, 1120, 780, false},
        {"mirror-page-860x560", Page::Mirror, 860, 560, false},
        {"mirror-page-whole", Page::Mirror, 1120, 2300, true},
        {"camera-page-whole", Page::Camera, 1120, 1800, false},
        {"desktop-page-whole", Page::Desktop, 860, 2300, false},
        {"game-page-whole", Page::Game, 1120, 2300, true},
    };
    for (const auto& p : pictures) {
        view->page = p.page;
        view->log_expanded = p.log_open;
        auto path = kt::output_dir() / (std::string(p.name) + ".png");
        ASSERT_TRUE(kt::render_png(std::make_shared<kit::Root>(view), app, p.width, p.height, path));
    }
    view->selected.reset();
    ASSERT_TRUE(kt::render_png(std::make_shared<kit::Root>(view), app, 860, 560, kt::output_dir() / "empty-state-860x560.png"));
}

}  // namespace
