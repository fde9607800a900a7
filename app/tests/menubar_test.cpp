// The menu-bar item: its icon, the menu built from the phone summaries, and the loop on a virtual
// clock against a real system tray (trayer on a private display) and against none.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app.hpp"
#include "menubar.hpp"
#include "prefs.hpp"
#include "shell.hpp"
#include "shell_support.hpp"
#include "virtual_clock.hpp"

namespace {

using namespace std::chrono_literals;
using menubar::imp::Action;

// Draws the alpha channel as text, one line per pixel row: '#' for any nonzero alpha and '.' for
// zero. Pixels are 4 bytes each, with alpha at offset 3.
std::string picture(const kit::RgbaImage& icon) {
    std::string rows;
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x)
            rows += icon.pixels[static_cast<std::size_t>(y * icon.width + x) * 4 + 3] ? '#' : '.';
        rows += '\n';
    }
    return rows;
}

// All colour bytes are zero and alpha is only 0 or 255, so the icon is a pure shape mask. The 84
// opaque pixels are 2 rows of 8 at the top, 2 rows of 8 at the bottom, 12 side rows of 4, and the
// 2 rows of the 2-pixel home dot: 16+16+48+4.
TEST(MenuBarIcon, IsAPhoneOutlineWithAHomeDot) {
    auto icon = menubar::imp::tray_icon();
    ASSERT_EQ(icon.width, 18);
    ASSERT_EQ(icon.height, 18);
    ASSERT_TRUE(icon.valid());
    int opaque = 0;
    for (std::size_t i = 0; i < icon.pixels.size(); i += 4) {
        EXPECT_EQ(icon.pixels[i] | icon.pixels[i + 1] | icon.pixels[i + 2], 0);
        EXPECT_TRUE(icon.pixels[i + 3] == 0 || icon.pixels[i + 3] == 255);
        opaque += icon.pixels[i + 3] == 255;
    }
    EXPECT_EQ(opaque, 84);
    // Rows 0 and 17 and columns 0 to 3 and 14 to 17 stay empty.
    EXPECT_EQ(picture(icon),
              "..................\n"
              ".....########.....\n"
              ".....########.....\n"
              "....##......##....\n"
              "....##......##....\n"
              "....##......##....\n"
              "....##......##....\n"
              "....##......##....\n"
              "....##......##....\n"
              "....##......##....\n"
              "....##......##....\n"
              "....##......##....\n"
              "....##......##....\n"
              "....##..##..##....\n"
              "....##..##..##....\n"
              ".....########.....\n"
              ".....########.....\n"
              "..................\n");
}

// WCAG's contrast ratio of two colours 0xRRGGBB.
double contrast(std::uint32_t a, std::uint32_t b) {
    // Relative luminance: each sRGB byte is linearised (divided by 12.92 up to 0.04045, otherwise
    // the power curve), then weighted for red, green and blue.
    auto luminance = [](std::uint32_t colour) {
        double sum = 0;
        for (auto [shift, weight] : {std::pair{16, 0.2126}, {8, 0.7152}, {0, 0.0722}}) {
            double c = static_cast<double>((colour >> shift) & 0xff) / 255.0;
            sum += weight * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return sum;
    };
    double la = luminance(a), lb = luminance(b);
    // The ratio runs from 1 for equal colours to 21 for white on black: (1+0.05)/(0+0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The icon as a tray shows it on panels from white (trayer's is light grey) to black, drawn in
// the light colour used where the tray tells none and in a dark one a tray might tell: every pixel
// of the phone has one within a pixel of it that stands out from the panel by at least 3:1, the
// least contrast for graphics, so that its whole outline shows.
TEST(MenuBarIcon, StandsOutOnLightAndDarkPanels) {
    const auto glyph = menubar::imp::tray_icon();
    for (std::uint32_t colour : {0xf2f2f2u, 0x202428u}) {
        const auto shown = kit::template_picture(glyph, colour);
        for (std::uint32_t panel : {0xffffffu, 0xdcdad5u, 0x808080u, 0x303030u, 0x000000u}) {
            SCOPED_TRACE(fmt::format("icon {:06x} on panel {:06x}", colour, panel));
            // The picture laid over the panel.
            auto at = [&](int x, int y) {
                // Outside the picture the panel itself shows, so a neighbour past the edge
                // compares the panel with itself, a ratio of 1, and never counts as seen.
                if (x < 0 || y < 0 || x >= shown.width || y >= shown.height) return panel;
                const auto* p = &shown.pixels[static_cast<std::size_t>(y * shown.width + x) * 4];
                std::uint32_t rgb = 0;
                for (int c = 0; c < 3; ++c) {
                    double under = static_cast<double>((panel >> (16 - 8 * c)) & 0xff);
                    // Alpha blending of one channel. Colour 242 at alpha 128 over a black panel
                    // gives 242·0.502 ≈ 121.5, rounded to 121.
                    double mixed = p[c] * (p[3] / 255.0) + under * (1 - p[3] / 255.0);
                    // Channel 0 takes the panel's bits 16 to 23, so the bytes pack back as
                    // 0xRRGGBB.
                    rgb = rgb << 8 | static_cast<std::uint32_t>(std::lround(mixed));
                }
                return rgb;
            };
            int unseen = 0;
            for (int y = 0; y < glyph.height; ++y) {
                for (int x = 0; x < glyph.width; ++x) {
                    // Only pixels the glyph marks opaque must be seen. Any of the 3×3 block around
                    // one, itself included, may supply the 3:1 contrast.
                    if (glyph.pixels[static_cast<std::size_t>(y * glyph.width + x) * 4 + 3] == 0)
                        continue;
                    bool seen = false;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            seen |= contrast(at(x + dx, y + dy), panel) >= 3;
                    unseen += !seen;
                }
            }
            EXPECT_EQ(unseen, 0);
        }
    }
}

// std::visit needs a call for every Action alternative, so adding an alternative without a line
// here stops the build. Start names the mode by its label.
std::string describe(const Action& action) {
    struct Describe {
        std::string operator()(const menubar::imp::Start& a) const {
            return "Start " + a.serial + " " + std::string(mode_label(a.mode));
        }
        std::string operator()(const menubar::imp::Stop& a) const { return "Stop " + a.serial; }
        std::string operator()(const menubar::imp::ReconnectWifi&) const { return "ReconnectWifi"; }
        std::string operator()(const menubar::imp::OpenWindow&) const { return "OpenWindow"; }
        std::string operator()(const menubar::imp::QuitApp&) const { return "QuitApp"; }
    };
    return std::visit(Describe{}, action);
}

// The menu as lines: "title (disabled)", "title → action", a submenu's items indented below it.
void describe(const std::vector<kit::TrayMenu::Entry>& entries,
              const menubar::imp::ActionMap& actions, const std::string& indent,
              std::vector<std::string>& lines) {
    using Kind = kit::TrayMenu::Entry::Kind;
    // Separators become "-----". Titles gain " (disabled)" when not enabled, and submenu children
    // are listed with two more spaces of indent.
    for (const auto& entry : entries) {
        if (entry.kind == Kind::Separator) {
            lines.push_back(indent + "-----");
            continue;
        }
        std::string line = indent + entry.title + (entry.enabled ? "" : " (disabled)");
        // Only plain items get an arrow, and only when their id has an action in the map.
        if (auto action = actions.find(entry.id);
            entry.kind == Kind::Item && action != actions.end())
            line += " → " + describe(action->second);
        lines.push_back(line);
        if (entry.kind == Kind::Submenu) describe(entry.children, actions, indent + "  ", lines);
    }
}

std::vector<std::string> describe(const menubar::imp::BuiltMenu& built) {
    std::vector<std::string> lines;
    describe(built.menu.entries(), built.actions, "", lines);
    return lines;
}

// Only the state "device" counts as ready; every other state builds a phone that cannot start.
PhoneSnapshot phone(std::string serial, std::string name, std::string state = "device") {
    bool ready = state == "device";
    return {.serial = std::move(serial),
            .name = std::move(name),
            .state = std::move(state),
            .ready = ready};
}

// The tail of every menu: a separator, then "Reconnect Wi-Fi Phones" only when asked, then Open,
// another separator, and Quit.
std::vector<std::string> with_footer(std::vector<std::string> lines, bool reconnect) {
    lines.push_back("-----");
    if (reconnect) lines.push_back("Reconnect Wi-Fi Phones → ReconnectWifi");
    lines.insert(lines.end(),
                 {"Open Pocketglass → OpenWindow", "-----", "Quit Pocketglass → QuitApp"});
    return lines;
}

TEST(MenuBarMenu, ListsThePhonesAndWhatTheyOffer) {
    auto live_wifi = phone("192.168.1.20:5555", "Pixel 8");
    live_wifi.battery = 84;
    live_wifi.wifi = true;
    live_wifi.live = true;
    // One submenu line per mode in all_modes, each starting that phone in that mode.
    auto modes_of = [](const std::string& serial) {
        std::vector<std::string> lines;
        for (Mode mode : all_modes) {
            auto label = std::string(mode_label(mode));
            lines.push_back("  " + label + " → Start " + serial + " " + label);
        }
        return lines;
    };
    auto concat = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        std::vector<PhoneSnapshot> phones;
        bool reconnect;
        std::vector<std::string> lines;
    };
    // "unauthorized" and "authorizing" both read "tap Allow on the phone"; other states show their
    // text as it is. A live phone's submenu ends with a separator and Stop.
    const Case cases[] = {
        {"no phone", {}, false, with_footer({"No phone connected (disabled)"}, false)},
        {"no phone, a remembered Wi-Fi phone",
         {},
         true,
         with_footer({"No phone connected (disabled)"}, true)},
        {"phones that are not ready",
         {phone("T1", "Tab S9", "unauthorized"), phone("P6", "Pixel 6", "authorizing"),
          phone("R58M", "R58M", "offline"),
          phone("X9", "X9", "no permissions (missing udev rules?)")},
         false,
         with_footer({"Tab S9 — tap Allow on the phone (disabled)",
                      "Pixel 6 — tap Allow on the phone (disabled)", "R58M — offline (disabled)",
                      "X9 — no permissions (missing udev rules?) (disabled)"},
                     false)},
        {"a ready USB phone",
         {phone("A1", "Pixel 7")},
         false,
         with_footer(concat({"Pixel 7 · USB"}, modes_of("A1")), false)},
        {"a live Wi-Fi phone at 84 %",
         {live_wifi},
         true,
         with_footer(concat(concat({"Pixel 8 · 84% · Wi-Fi · Live"}, modes_of("192.168.1.20:5555")),
                            {"  -----", "  Stop → Stop 192.168.1.20:5555"}),
                     true)},
    };
    for (const auto& c : cases) {
        auto built = menubar::imp::build_menu(c.phones, c.reconnect);
        auto lines = describe(built);
        EXPECT_EQ(lines, c.lines) << c.name;
        // Each arrowed line must match one entry in the action map, so the map holds no actions
        // that the menu cannot reach.
        auto mapped =
            std::ranges::count_if(lines, [](const std::string& l) { return l.contains(" → "); });
        EXPECT_EQ(built.actions.size(), static_cast<std::size_t>(mapped)) << c.name;
    }
}

// The loop on a virtual clock on a private display, with or without a system tray; the root
// view's phones are set by hand.
struct Desktop {
    test_support::FakeTools tools;
    X11Session session;
    shell_test::QtApp qt{session.display()};  // after the display it runs on
    kit::App& app = qt.app;
    std::shared_ptr<kit::VirtualClock> clock = std::make_shared<kit::VirtualClock>();
    std::shared_ptr<Pocketglass> view = std::make_shared<Pocketglass>(Pocketglass::Clock::now);

    // The virtual clock is installed before init, so the loop's passes are timed by it: the first
    // comes 250 ms in.
    explicit Desktop(bool tray) : session(shell_test::private_display({.tray = tray})) {
        app.use_clock(clock);
        menubar::imp::init(app);
    }
    // One loop period, so exactly one pass runs.
    void pass() { clock->advance(menubar::imp::loop_period); }
    // Until the root view is set, passes create the item but leave its menu empty.
    void show_root_view() { app.set_global(MainApp{view}); }
    // A model's underscores show as spaces in the menu: "Pixel_8" is chosen as "Pixel 8".
    void add_device(std::string serial, std::string model, bool wireless = false) {
        view->devices.push_back({.serial = std::move(serial),
                                 .state = "device",
                                 .model = std::move(model),
                                 .wireless = wireless});
    }
    Tray& tray() {
        auto& cell = menubar::imp::TRAY(app);
        // Throwing instead of handing back an empty cell makes a missing item fail the test at the
        // point of use.
        if (!cell) throw std::runtime_error("no menu-bar item");
        return *cell;
    }
    // The items of the current menu: new ones after every rebuild.
    std::vector<std::uint64_t> item_ids() {
        // Rebuilt menus get new item ids, so comparing sorted ids before and after a change tells
        // whether the menu was rebuilt.
        std::vector<std::uint64_t> ids;
        for (const auto& entry : tray().actions) ids.push_back(entry.first.value);
        std::ranges::sort(ids);
        return ids;
    }
};

TEST(MenuBarLoop, TheItemFollowsThePhonesAndTheirSessions) {
    Desktop d(true);
    // The item does not exist at 249 ms and does exist at 250 ms.
    d.clock->advance(249ms);
    EXPECT_FALSE(menubar::item_exists(d.app));
    d.clock->advance(1ms);
    ASSERT_TRUE(menubar::item_exists(d.app));
    EXPECT_FALSE(d.tray().last) << "no root view yet: the menu stays empty";
    EXPECT_TRUE(d.tray().actions.empty());

    d.show_root_view();
    d.add_device("A1", "Pixel_8");
    d.pass();
    struct Case {
        const char* name;
        std::function<void(Pocketglass&)> change;
        bool rebuilt;
        std::optional<std::string> title;
    };
    // The title is the number of live sessions, and there is none when no session runs. A battery
    // change or a first remembered Wi-Fi phone rebuilds the menu without changing the count.
    const Case cases[] = {
        {"unchanged", [](Pocketglass&) {}, false, std::nullopt},
        {"its session runs", [](Pocketglass& v) { v.running = {"A1"}; }, true, "1"},
        {"a second live phone, on Wi-Fi",
         [&](Pocketglass& v) {
             d.add_device("192.168.1.20:5555", "Pixel_7", true);
             v.running = {"192.168.1.20:5555", "A1"};
         },
         true, "2"},
        {"unchanged again", [](Pocketglass&) {}, false, "2"},
        {"a battery level", [](Pocketglass& v) { v.battery["A1"] = 50; }, true, "2"},
        {"the first remembered Wi-Fi phone",
         [](Pocketglass& v) { v.remembered.remember_wifi("192.168.1.9:5555", std::nullopt); }, true,
         "2"},
        {"both sessions end", [](Pocketglass& v) { v.running.clear(); }, true, std::nullopt},
    };
    for (const auto& c : cases) {
        auto before = d.item_ids();
        c.change(*d.view);
        d.pass();
        d.pass();  // a second pass with nothing new changes nothing
        EXPECT_EQ(d.item_ids() != before, c.rebuilt) << c.name;
        EXPECT_EQ(d.tray().icon->title(), c.title) << c.name;
        EXPECT_EQ(d.tray().icon->shown_tooltip(),
                  c.title ? "Pocketglass · " + *c.title : "Pocketglass")
            << c.name;
        // last pairs the snapshot the menu was built from with whether any Wi-Fi phone is
        // remembered. The cases rebuild when either one changes and not otherwise.
        ASSERT_TRUE(d.tray().last) << c.name;
        EXPECT_EQ(d.tray().last->first, d.view->snapshot()) << c.name;
        EXPECT_EQ(d.tray().last->second, !d.view->remembered.wifi.empty()) << c.name;
    }
}

TEST(MenuBarLoop, ClicksReachTheRootViewThroughTheQueue) {
    Desktop d(true);
    d.show_root_view();
    d.add_device("A1", "Pixel_8");
    d.pass();
    auto choose = [&](std::vector<std::string> path) {
        ASSERT_TRUE(d.tray().icon->choose(path)) << path.back();
    };

    d.view->status = {true, "Connected to 192.168.1.20:5555."};
    // A click is chosen by the path of titles shown, submenu last.
    choose({"Pixel 8 · USB", "Camera"});
    EXPECT_FALSE(d.view->selected) << "clicks wait for the loop";
    d.pass();
    EXPECT_EQ(d.view->selected, "A1");
    EXPECT_EQ(d.view->page, Page::Camera);
    // Choosing a mode selects the phone, opens that page and clears the status line; the start is
    // queued behind the profile.
    EXPECT_FALSE(d.view->status);
    EXPECT_EQ(d.view->start_queue, (std::vector<SerialMode>{{"A1", Mode::Camera}}))
        << "no profile yet: the start waits";

    d.view->running = {"A1"};
    d.pass();
    // Once the session runs, the phone's title gains "· Live" and its submenu offers Stop.
    choose({"Pixel 8 · USB · Live", "Stop"});
    d.pass();
    EXPECT_TRUE(d.view->stop_task);

    // A click on a menu that the same pass replaces is dropped.
    d.view->page = Page::Settings;
    // The click is queued, then the battery change makes the next pass build a new menu. The click
    // belonged to the old menu, so the page stays on Settings.
    choose({"Pixel 8 · USB · Live", "Mirror"});
    d.view->battery["A1"] = 50;
    d.pass();
    EXPECT_EQ(d.view->page, Page::Settings);

    // A remembered Wi-Fi phone makes the next pass add "Reconnect Wi-Fi Phones", which can then be
    // chosen.
    d.view->remembered.remember_wifi("192.168.1.9:5555", std::nullopt);
    d.pass();
    choose({"Reconnect Wi-Fi Phones"});
    d.pass();
    EXPECT_TRUE(d.view->last_reconnect);
    EXPECT_TRUE(d.view->reconnect_task);

    choose({"Open Pocketglass"});
    d.pass();
    auto window = shell::tracked_window().lock();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->is_open());

    bool quit = false;
    auto observer = d.app.on_quit([&](kit::App&) { quit = true; });
    choose({"Quit Pocketglass"});
    d.pass();
    EXPECT_TRUE(quit);
}

// Names and states reach the menu as written: an "&" is not taken for a mnemonic mark.
TEST(MenuBarLoop, TitlesShowAsWritten) {
    Desktop d(true);
    d.show_root_view();
    d.add_device("A1", "AT&T_Phone");
    d.view->battery["A1"] = 77;
    d.view->devices.push_back({.serial = "X9", .state = "unauthorized", .model = "R&D_unit"});
    d.pass();
    auto titles = d.tray().icon->shown_titles();
    ASSERT_GE(titles.size(), 2u);
    // "&" stays as written, while underscores still become spaces and the battery shows as "77%".
    EXPECT_EQ(titles[0], "AT&T Phone · 77% · USB");
    EXPECT_EQ(titles[1], "R&D unit — tap Allow on the phone");
    // The literal title, "&" included, is what a click is matched against.
    ASSERT_TRUE(d.tray().icon->choose({"AT&T Phone · 77% · USB", "Camera"}));
    d.pass();
    EXPECT_EQ(d.view->selected, "A1");
    EXPECT_EQ(d.view->page, Page::Camera);
}

// A name as long as a listing may hold is cut to what a menu can show; the battery, the
// connection and the state stay whole, and an "&" still shows as written.
TEST(MenuBarLoop, LongNamesAreCutAndTheTitlesKeepTheirEnds) {
    Desktop d(true);
    d.show_root_view();
    // Names longer than 48 characters are cut to 47 plus "…", and a name of exactly 48 stays
    // whole.
    const std::string x47(47, 'x');
    std::string accents;
    // Each "é" is 2 bytes in UTF-8, so the expected cut of 47 characters is 94 bytes: the cut
    // counts characters, not bytes.
    for (int i = 0; i < 100; ++i) accents += "é";
    // "AT&T_" plus 251 x's makes 256 characters. Its cut keeps "AT&T " and 42 x's, 47 characters
    // in all.
    d.add_device("A1", "AT&T_" + std::string(251, 'x'), true);  // as long as a name is kept
    d.view->battery["A1"] = 84;
    d.add_device("A2", x47 + "y");  // 48 characters: whole
    d.add_device("A3", accents);
    d.view->devices.push_back(
        {.serial = "127.0.0.1:5555", .state = "authorizing", .model = std::string(256, 'z')});
    d.pass();
    // Separators show as empty titles. No Reconnect item appears because nothing is remembered.
    EXPECT_EQ(d.tray().icon->shown_titles(),
              (std::vector<std::string>{
                  "AT&T " + std::string(42, 'x') + "… · 84% · Wi-Fi",
                  x47 + "y · USB",
                  accents.substr(0, 47 * 2) + "… · USB",
                  std::string(47, 'z') + "… — tap Allow on the phone",
                  "",
                  "Open Pocketglass",
                  "",
                  "Quit Pocketglass",
              }));
    ASSERT_TRUE(
        d.tray().icon->choose({"AT&T " + std::string(42, 'x') + "… · 84% · Wi-Fi", "Game"}));
    d.pass();
    EXPECT_EQ(d.view->selected, "A1");
    EXPECT_EQ(d.view->page, Page::Game);
}

TEST(MenuBarLoop, ThePreferenceRemovesAndRestoresTheItem) {
    Desktop d(true);
    // The view is built as the first window builds it, so it is told when the item comes and goes.
    auto view = shell::build_root_view(d.app);  // as the first window makes it, told of the item
    // Alternating the preference shows that one pass is enough to remove the item or to create it
    // again.
    for (bool wanted : {true, false, true, false, true}) {
        (void)prefs::update_prefs(d.app, [&](Prefs& p) { p.menu_bar = wanted; });
        d.pass();
        EXPECT_EQ(menubar::item_exists(d.app), wanted);
        EXPECT_EQ(view->menu_bar_item_exists(), wanted);
        if (wanted) {
            EXPECT_TRUE(d.tray().last) << "the menu is built on the pass that creates the item";
        }
    }
}

// Attempts go on every pass, so a tray that appears later is used; the failure is written once
// per run of identical failures.
TEST(MenuBarLoop, WithoutASystemTrayARunOfFailuresIsReportedOnce) {
    // Stderr is captured so the failure lines can be counted.
    shell_test::StderrCapture err;
    Desktop d(false);
    d.show_root_view();
    d.add_device("A1", "Pixel_8");
    auto reports = [&] {
        return err.count("pocketglass: menu bar item failed: the desktop has no system tray");
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool exists;
        std::size_t reports;
    };
    // Four passes per case try again each time, but a run of identical failures is written only
    // once. Turning the preference off adds no line. Turning it on again starts a new run, so the
    // count becomes 2. When a tray appears the item is created with no new line.
    const Case cases[] = {
        {"no tray", [] {}, false, 1},
        {"still none", [] {}, false, 1},
        {"the preference off",
         [&] { (void)prefs::update_prefs(d.app, [](Prefs& p) { p.menu_bar = false; }); }, false, 1},
        {"and on again",
         [&] { (void)prefs::update_prefs(d.app, [](Prefs& p) { p.menu_bar = true; }); }, false, 2},
        {"a tray appears", [&] { ASSERT_TRUE(d.session.start_tray()); }, true, 2},
    };
    for (const auto& c : cases) {
        c.change();
        for (int pass = 0; pass < 4; ++pass) d.pass();
        EXPECT_EQ(menubar::item_exists(d.app), c.exists) << c.name;
        EXPECT_EQ(reports(), c.reports) << c.name;
    }
    EXPECT_TRUE(d.tray().last) << "the menu is built on the pass that creates the item";
}

}  // namespace
