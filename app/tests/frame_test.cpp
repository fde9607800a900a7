// The window frame: sidebar phone list and navigation with live dots, the banner strip, the
// sizes of the sidebar and the content column, and the window in use: every request for a frame
// shows the change, a live dot left out for busy sessions comes back, pages open at their top,
// clicks reach the page everywhere, the phone list's scroll bar covers no row.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <functional>

#include "page_fixture.hpp"
#include "prefs.hpp"
#include "ui.hpp"

namespace {

namespace kt = kit::testing;

using Frame = PageTest;

kit::Hsla background(const kit::StyleProps& s) {
    return s.background ? std::get<kit::Hsla>(*s.background) : kit::transparent_black();
}

TEST_F(Frame, EmptyPhoneListSaysWhy) {
    struct Case {
        std::optional<std::string> error;
        const char* title;
        std::string detail;
    };
    const Case cases[] = {
        {std::nullopt, "No phone yet", "Plug in with USB, or connect on the Wi-Fi page."},
        {"adb was not found.", "Tools missing", "adb was not found."},
    };
    for (const auto& c : cases) {
        view->device_error = c.error;
        auto texts = kt::texts(element(frame(), "phones"));
        EXPECT_EQ(texts, (std::vector<std::string>{c.title, c.detail}));
    }
}

// Without adb the phone list sends the user to Doctor, except on the Doctor page itself.
TEST_F(Frame, WithoutAdbThePhoneListSendsToDoctorFromEveryOtherPage) {
    {
        test_support::ScopedEnv path("PATH", "/nonexistent");
        run_listing();
    }
    for (Page shown : {Page::Mirror, Page::Wifi, Page::Settings, Page::Doctor}) {
        view->page = shown;
        const char* why = shown == Page::Doctor ? "adb was not found."
                                                : "adb was not found. Open Doctor for help.";
        EXPECT_EQ(kt::texts(element(frame(), "phones")),
                  (std::vector<std::string>{"Tools missing", why}))
            << static_cast<int>(shown);
    }
}

TEST_F(Frame, PhoneRowsShowTheirChipAndSelection) {
    struct Case {
        std::string serial, state;
        bool wireless, running;
        std::string chip;
        kit::Hsla color;
    };
    const Case cases[] = {
        {"R5CT1", "device", false, false, "USB", kit::rgb(0x8b8cf8)},
        {"10.0.0.2:5555", "device", true, false, "Wi-Fi", kit::rgb(0x8b8cf8)},
        {"R5CT2", "unauthorized", false, false, "unauthorized", kit::rgb(0xfbbf24)},
        {"R5CT3", "offline", false, false, "offline", kit::rgb(0xfbbf24)},
        {"R5CT4", "offline", false, true, "Live", kit::rgb(0x4ade80)},
    };
    for (const auto& c : cases) {
        add_phone(c.serial, c.state, "Pixel_8", c.wireless);
        if (c.running) view->running.push_back(c.serial);
    }
    view->selected = "gone";  // a serial that is not listed highlights no row
    auto root = frame();
    for (const auto& c : cases) {
        const auto& row = element(root, "dev-" + c.serial);
        EXPECT_EQ(kt::texts(row), (std::vector<std::string>{"Pixel 8", c.chip})) << c.serial;
        EXPECT_EQ(kt::icons(row).front(), c.wireless ? "wifi" : "usb") << c.serial;
        EXPECT_EQ(row.child_elements().back().style().text_color, c.color) << c.serial;
        EXPECT_EQ(row.style().border_color, kit::transparent_black()) << c.serial;
        EXPECT_EQ(background(*kt::style_of(root, "dev-" + c.serial, true)),
                  ui::colors::white_at(0.04f));
    }

    // A click selects the row and clears the status, also when the row was selected already.
    for (int click = 0; click < 2; ++click) {
        view->status = {false, "Could not start."};
        ASSERT_TRUE(kt::click(frame(), "dev-R5CT2", app));
        EXPECT_EQ(view->selected, "R5CT2");
        EXPECT_FALSE(view->status);
    }
    auto selected = *kt::style_of(frame(), "dev-R5CT2", true);
    EXPECT_EQ(background(selected), ui::colors::white_at(0.07f));
    EXPECT_EQ(selected.border_color, ui::colors::white_at(0.08f));
}

TEST_F(Frame, NavigationShowsTheCurrentPageAndChangesIt) {
    const std::pair<const char*, Page> entries[] = {
        {"nav-mirror", Page::Mirror}, {"nav-creator", Page::Creator},
        {"nav-camera", Page::Camera}, {"nav-desktop", Page::Desktop},
        {"nav-game", Page::Game},     {"nav-wifi", Page::Wifi},
        {"nav-doctor", Page::Doctor}, {"nav-settings", Page::Settings},
    };
    for (const auto& [id, page] : entries) {
        view->page = page == Page::Mirror ? Page::Settings : Page::Mirror;
        auto before = frame();
        EXPECT_EQ(kt::style_of(before, id)->text_color, ui::colors::secondary_text()) << id;
        EXPECT_EQ(kt::style_of(before, id, true)->text_color, ui::colors::main_text()) << id;
        ASSERT_TRUE(kt::click(before, id, app)) << id;
        EXPECT_EQ(view->page, page) << id;
        auto after = frame();
        const auto& entry = element(after, id);
        EXPECT_EQ(background(entry.style()), kit::hsla(237.6f / 360, 0.85f, 0.66f, 0.16f)) << id;
        EXPECT_FALSE(entry.hover_style()) << id;
        EXPECT_EQ(entry.child_elements()[0].style().text_color, ui::colors::accent()) << id;
        EXPECT_EQ(entry.child_elements()[1].style().font_weight, 600) << id;
    }
}

TEST_F(Frame, LiveDotsFollowTheModesOfRunningSessions) {
    start_session("A", Mode::Mirror);
    start_session("B", Mode::Camera);
    start_session("C", Mode::Game);
    auto lit = [&] {
        std::vector<std::string> ids;
        auto root = frame();
        for (const char* id : {"nav-mirror", "nav-creator", "nav-camera", "nav-desktop", "nav-game",
                               "nav-wifi", "nav-doctor", "nav-settings"})
            if (element(root, id).child_elements().size() == 3) ids.push_back(id);
        return ids;
    };
    struct Case {
        std::vector<std::string> running;
        std::vector<std::string> lit;
    };
    const Case cases[] = {
        {{"A", "B"}, {"nav-mirror", "nav-camera"}},
        {{"C"}, {"nav-game"}},
        {{"A", "B", "C"}, {"nav-mirror", "nav-camera", "nav-game"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        view->running = c.running;
        EXPECT_EQ(lit(), c.lit);
    }

    view->running = {"A", "B", "C"};
    {
        auto held = view->sessions->lock();  // as a launch task holds it while an engine starts
        ASSERT_TRUE(held);
        EXPECT_TRUE(lit().empty());
    }
    EXPECT_EQ(lit().size(), 3u) << "the dots come back once the lock is free";
    try {
        auto held = view->sessions->lock();
        throw std::runtime_error("a task failed while holding the sessions");
    } catch (const std::runtime_error&) {}
    ASSERT_TRUE(view->sessions->poisoned());
    EXPECT_TRUE(lit().empty());
}

TEST_F(Frame, RefreshForcesAListing) {
    view->last_refresh = clock;
    ASSERT_TRUE(kt::click(frame(), "refresh", app));
    EXPECT_FALSE(view->last_refresh);
}

TEST_F(Frame, BannerShowsUntilClosedAndAgainForANewText) {
    const std::string text = "Pocketglass 2.2 is out.";
    struct Case {
        std::optional<Banner> banner;
        std::optional<std::string> dismissed;
        bool strip, link;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, false},
        {Banner{text, std::nullopt}, std::nullopt, true, false},
        {Banner{text, "https://example.com/news"}, std::nullopt, true, true},
        {Banner{text, "https://example.com/news"}, text, false, false},
        {Banner{text, std::nullopt}, "An older announcement.", true, false},
    };
    for (const auto& c : cases) {
        app.set_global(Live{RemoteConfig{.version = 1, .banner = c.banner}});
        view->dismissed_banner = c.dismissed;
        auto root = frame();
        EXPECT_EQ(kt::find(root, "banner-close") != nullptr, c.strip);
        EXPECT_EQ(kt::find(root, "banner-link") != nullptr, c.link);
        EXPECT_EQ(has(kt::texts(root), text), c.strip);
    }

    app.set_global(Live{RemoteConfig{.version = 1, .banner = Banner{text, std::nullopt}}});
    view->dismissed_banner.reset();
    ASSERT_TRUE(kt::click(frame(), "banner-close", app));
    EXPECT_EQ(view->dismissed_banner, text);
    EXPECT_FALSE(kt::find(frame(), "banner-close"));
    app.set_global(
        Live{RemoteConfig{.version = 2, .banner = Banner{"Something new.", std::nullopt}}});
    EXPECT_TRUE(kt::find(frame(), "banner-close"));
}

TEST_F(Frame, SidebarKeepsItsWidthAndTheContentColumnIsCentred) {
    select_phone("R5CT1");
    // The column is centred in the room that the scroll bar leaves, whether the page overflows
    // a window of the usual height or a window is tall enough for the whole page, with no bar.
    struct Case {
        float width, height, column_x, column_w;
    };
    const Case cases[] = {
        {860, 780, 236, 624 - 10},                         // narrower than the column's maximum
        {1120, 780, 236 + (884 - 10 - 860) / 2.0f, 860},   // the usual window
        {1600, 780, 236 + (1364 - 10 - 860) / 2.0f, 860},  // wide: centred
        {1120, 4000, 236 + (884 - 10 - 860) / 2.0f, 860},  // no scroll bar
    };
    for (const auto& c : cases) {
        auto root = frame();
        auto laid = kt::lay_out(root, c.width, c.height);
        const auto* content = kit::layout::find(laid, "content");
        ASSERT_TRUE(content);
        EXPECT_FLOAT_EQ(content->box.x, 236) << c.width;
        EXPECT_FLOAT_EQ(content->box.h, c.height) << c.width;
        const auto& column = content->children[0].box;
        EXPECT_FLOAT_EQ(column.x, c.column_x) << c.width;
        EXPECT_FLOAT_EQ(column.w, c.column_w) << c.width;
        EXPECT_FLOAT_EQ(laid.children[0].children[0].box.w, 236) << c.width;
    }
    auto sidebar = kt::texts(frame().child_elements()[0].child_elements()[0]);
    for (const char* text : {"Pocketglass", "Version 2.1.0", "SESSIONS", "CONNECT", "PHONES"})
        EXPECT_TRUE(has(sidebar, text)) << text;
}

// The other pages are drawn after the first frame only to prepare theirs: that opens no QR
// pairing, makes up no settings for the phone and leaves the page shown.
TEST_F(Frame, PreparingTheOtherPagesChangesNothing) {
    select_phone("R5CT1");
    view->page = Page::Doctor;
    ASSERT_EQ(view->pair_method, PairMethod::Qr);
    auto wifi = view->render_prepared(*window, app, Page::Wifi);
    auto creator = view->render_prepared(*window, app, Page::Creator);
    EXPECT_EQ(view->page, Page::Doctor);
    EXPECT_FALSE(view->qr);
    EXPECT_TRUE(view->configs.empty());
    EXPECT_TRUE(view->recommendations.empty());
    // What was drawn is what a visit draws: the Wi-Fi page with its code, a mode page's settings.
    EXPECT_TRUE(kt::find(wifi, "qr-new"));
    view->page = Page::Creator;
    EXPECT_EQ(kt::texts(creator), kt::texts(frame()));
}

// The window as the user meets it: the content column scrolled with the wheel, clicks where the
// window shows an element.
class FrameInUse : public PageTest {
protected:
    float content_offset() { return laid("content").scroll_y; }
    void scroll_content(float down) { wheel_over("content", down); }
};

// Whatever asks for a frame gets one that shows the change: a handler that only changes a field
// (its listener asks), a request through the kit's view or through the window.
TEST_F(FrameInUse, EveryWayOfAskingForAFrameShowsTheChange) {
    view->page = Page::Settings;        // it shows the status line
    QCoreApplication::processEvents();  // the frame asked for at opening
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> cases = {
        {"a handler that only changes a field",
         [&](const std::string& text) {
             view->listener([text](Pocketglass& v, kit::App&) { v.set_status(true, text); })(app);
         }},
        {"a request through the kit's view",
         [&](const std::string& text) {
             view->set_status(true, text);
             static_cast<kit::View&>(*view).notify();
         }},
        {"a request through the window",
         [&](const std::string& text) {
             view->set_status(true, text);
             window->notify();
         }},
    };
    for (const auto& [what, change] : cases) {
        change(what);
        QCoreApplication::processEvents();
        EXPECT_TRUE(has(kt::texts(*window->laid_out()->element), what)) << what;
    }
}

// A frame drawn while a launch holds the sessions leaves out the live dot; the next pass of the
// poll loop draws it once the lock is free, though nothing else is new, with the log closed or
// open.
TEST_F(FrameInUse, ALiveDotLeftOutForBusySessionsComesBackAtTheNextPass) {
    select_phone("R5CT1");
    start_session("R5CT1", Mode::Mirror);
    view->last_refresh = clock;         // the clock stands still: no listing replaces the phones
    QCoreApplication::processEvents();  // the frame asked for at opening
    auto dot_shown = [&] {
        return kit::layout::find(*window->laid_out(), "nav-mirror")->children.size() == 3;
    };
    for (bool log_open : {false, true}) {
        view->log_expanded = log_open;
        {
            auto held = view->sessions->lock();  // as a launch task holds it while an engine starts
            ASSERT_TRUE(held);
            window->render_now();
            ASSERT_FALSE(dot_shown()) << log_open;
        }
        tick();
        QCoreApplication::processEvents();
        EXPECT_TRUE(dot_shown()) << log_open;
    }
}

TEST_F(FrameInUse, ANewPageOrAnotherPhoneOpensAtTheTop) {
    window->resize(860, 560);
    select_phone("R5CT1");
    add_phone("R5CT2");
    add_profile("R5CT2");
    view->pair_method = PairMethod::Code;  // the QR body would open a pairing job
    struct Case {
        Page page;
        kit::ElementId click;
        float offset;  // after the click
    };
    const Case cases[] = {
        {Page::Mirror, "nav-creator", 0}, {Page::Wifi, "nav-mirror", 0},
        {Page::Mirror, "dev-R5CT2", 0},   {Page::Game, "nav-wifi", 0},
        {Page::Wifi, "dev-R5CT1", -1},  // the Wi-Fi page is the same for every phone: it stays
    };
    for (const auto& c : cases) {
        view->page = c.page;
        view->selected = "R5CT1";
        scroll_content(5000);
        float scrolled = content_offset();
        ASSERT_GT(scrolled, 200) << c.click.to_string();
        ASSERT_TRUE(kt::click_shown(*window, c.click)) << c.click.to_string();
        EXPECT_EQ(content_offset(), c.offset < 0 ? scrolled : c.offset) << c.click.to_string();
        window->render_now();
        EXPECT_EQ(content_offset(), c.offset < 0 ? scrolled : c.offset) << "and it stays";
    }
}

// Pages that scroll and pages that fit put their column in the same place: it does not jump
// sideways as the user goes from page to page.
TEST_F(FrameInUse, TheColumnStaysPutFromPageToPage) {
    select_phone("R5CT1");
    view->pair_method = PairMethod::Code;  // the QR body would open a pairing job
    const kit::Rect mirror = laid("content").children[0].box;
    bool scrolls = false, fits = false;
    for (const char* nav : {"nav-doctor", "nav-settings", "nav-wifi", "nav-game", "nav-mirror"}) {
        ASSERT_TRUE(kt::click_shown(*window, nav)) << nav;
        const kit::LayoutNode& content = laid("content");
        (content.scroll_max > 0 ? scrolls : fits) = true;
        EXPECT_FLOAT_EQ(content.children[0].box.x, mirror.x) << nav;
        EXPECT_FLOAT_EQ(content.children[0].box.w, mirror.w) << nav;
    }
    EXPECT_TRUE(scrolls && fits) << "pages of both kinds at 1120 × 780";
}

TEST_F(FrameInUse, ClicksAtTheTopOfTheWindowReachThePage) {
    select_phone("R5CT1");
    window->render_now();
    view->configs.at({"R5CT1", Mode::Mirror}).max_fps = 60;
    const kit::ElementId thirty("fps", 0);
    ASSERT_EQ(kt::texts(*laid(thirty).element), std::vector<std::string>{"30 fps"});
    scroll_content(laid(thirty).box.y - 4);  // the option now spans the window's top rows
    ASSERT_LT(laid(thirty).box.y, 10);
    ASSERT_TRUE(kt::click_shown(*window, thirty));
    EXPECT_EQ(view->configs.at({"R5CT1", Mode::Mirror}).max_fps, 30u);

    // Nothing makes room for window buttons: the top padding is that of the other sides.
    scroll_content(-5000);
    const kit::LayoutNode& sidebar = window->laid_out()->children[0].children[0];
    const kit::LayoutNode& brand = sidebar.children[0];
    EXPECT_FLOAT_EQ(brand.box.y - sidebar.box.y, brand.box.x - sidebar.box.x);
    const kit::LayoutNode& column = laid("content").children[0];
    const kit::LayoutNode& page = column.children[0];
    EXPECT_FLOAT_EQ(page.box.y - column.box.y, page.box.x - column.box.x);
}

TEST_F(FrameInUse, ThePhoneListsScrollBarCoversNoRow) {
    window->resize(860, 560);
    const std::pair<const char*, const char*> phones[] = {
        {"R5CT1", "device"}, {"R5CT2", "offline"}, {"R5CT3", "unauthorized"}, {"R5CT4", "device"}};
    for (auto [serial, state] : phones) add_phone(serial, state);
    view->selected = "R5CT4";
    const kit::LayoutNode& list = laid("phones");
    ASSERT_GT(list.scroll_max, 0) << "the list scrolls at this size";
    float bar = list.padding_box().x + list.padding_box().w - kit::scrollbar_width;
    for (auto [serial, state] : phones) {
        const auto& row = laid(std::string("dev-") + serial).box;
        EXPECT_LE(row.x + row.w, bar) << serial;
    }
    EXPECT_TRUE(window->save_png(kt::output_dir() / "phone-list-860x560.png"));
}

}  // namespace
