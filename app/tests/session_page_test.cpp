// The mode pages: empty state, phone card with Start or Stop, status line, the page in use (a
// result brought into view, the open session log following its lines), and pictures of the
// pages in a realistic state at the usual and the smallest window size.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "page_fixture.hpp"
#include "prefs.hpp"
#include "strings.hpp"

namespace {

namespace kt = kit::testing;

using SessionPage = PageTest;

// A button counts as enabled when it has a click handler; disabled buttons are built without one.
bool enabled(const kit::Element& button) { return static_cast<bool>(button.click_handler()); }

// No selection and a selection missing from the device list give the same two-child empty state.
// Neither shows the old status message, a Start button or the log card.
TEST_F(SessionPage, WithoutAListedSelectionOnlyTheEmptyStateShows) {
    view->status = {false, "An old message."};
    for (std::optional<std::string> selected :
         {std::optional<std::string>(), std::optional<std::string>("gone")}) {
        view->selected = selected;
        auto tree = page(Mode::Mirror);
        // The two children are the title and the empty-state card, 1.25 rem apart.
        ASSERT_EQ(tree.child_elements().size(), 2u);
        EXPECT_EQ(tree.style().gap_y, kit::rem(1.25));
        auto texts = kt::texts(tree);
        for (const char* text :
             {"Mirror", "Connect your Android phone", "Turn on USB debugging", "Plug in the cable",
              "Tap Allow on the phone", "Open Doctor", "1", "2", "3"})
            EXPECT_TRUE(has(texts, text)) << text;
        EXPECT_FALSE(has(texts, "An old message.")) << "no status line";
        EXPECT_FALSE(kt::find(tree, "start"));
        EXPECT_FALSE(kt::find(tree, "log-toggle"));
    }
    // The Open Doctor button in the empty state switches the view to the Doctor page.
    ASSERT_TRUE(kt::click(page(Mode::Mirror), "open-doctor", app));
    EXPECT_EQ(view->page, Page::Doctor);
}

// Without adb none of the three steps can work: the empty state says so first, with what to
// install, and keeps the steps for afterwards.
TEST_F(SessionPage, WithoutAdbTheEmptyStateSaysSoFirst) {
    {
        // PATH points nowhere only for this listing, so the listing finds no adb. The scope ends
        // before the page is built, and the later listing runs with the fake tools on PATH again.
        test_support::ScopedEnv path("PATH", "/nonexistent");
        run_listing();
    }
    auto tree = page(Mode::Mirror);
    // The runtime folder named in the message sits under the test's isolated home.
    const std::string runtime = (tools.home() / ".local/share/Pocketglass/runtime").string();
    EXPECT_EQ(kt::texts(element(tree, "adb-missing")),
              (std::vector<std::string>{"adb was not found.",
                                        "Install adb from your distribution's packages; "
                                        "Pocketglass looks for it in its own folder, in " +
                                            runtime + ", in /usr/local/bin and on PATH."}));
    auto texts = kt::texts(tree);
    // Gives a text's position in reading order. A text that is absent gets texts.size(), so it
    // sorts after everything.
    auto at = [&](const char* text) { return std::ranges::find(texts, text) - texts.begin(); };
    // The expected order is the intro line, then the missing-adb notice, then the steps, with Open
    // Doctor after the last step.
    EXPECT_LT(at("Three steps, once. After that it just shows up here."), at("adb was not found."));
    EXPECT_LT(at("adb was not found."), at("Turn on USB debugging"));
    EXPECT_LT(at("Tap Allow on the phone"), at("Open Doctor"));
    // render_png draws the whole root, which shows view->page, so the page is set to Mirror for
    // the picture.
    view->page = Page::Mirror;
    ASSERT_TRUE(kt::render_png(std::make_shared<kit::Root>(view), app, 1120, 780,
                               kt::output_dir() / "empty-state-no-adb-1120x780.png"));

    // With the normal PATH the listing finds adb again, and the notice is gone from the page.
    run_listing();
    EXPECT_FALSE(kt::find(page(Mode::Mirror), "adb-missing")) << "adb is back";
}

// Each case resets the phone data, adds one phone in the given state with or without a profile,
// and builds the page. It checks the card's title, subtitle, chips, Start label and whether Start
// is enabled, and the record switch.
TEST_F(SessionPage, PhoneCardFollowsWhatIsKnownOfThePhone) {
    struct Case {
        const char* name;
        std::string state;
        std::optional<DeviceProfile> profile;
        Mode mode;
        std::string title, subtitle;
        std::vector<std::string> chips;
        std::string label;
        bool start_enabled;
    };
    const DeviceProfile samsung{
        .model = "Galaxy S23", .brand = "samsung", .release = "14", .width = 1080, .height = 2340};
    // Without a profile, Start stays disabled and the subtitle explains the phone's state. With a
    // profile, the subtitle joins the capitalised brand, the Android release and width×height, and
    // a chip names the mode's profile. The width-only case has no height, so the size is left out
    // and only "Android 13" remains. Uppercasing ß gives two letters, so "ßeta" becomes "SSeta".
    const Case cases[] = {
        {"inspecting",
         "device",
         std::nullopt,
         Mode::Mirror,
         "Pixel 8",
         "Reading phone details…",
         {"USB"},
         "Start",
         false},
        {"not allowed yet",
         "unauthorized",
         std::nullopt,
         Mode::Mirror,
         "Pixel 8",
         strings::adb_error(AdbError::BadState{"unauthorized"}),
         {"USB"},
         "Start",
         false},
        {"its Allow prompt open",
         "authorizing",
         std::nullopt,
         Mode::Mirror,
         "Pixel 8",
         "Unlock the phone and tap Allow on the USB debugging prompt.",
         {"USB"},
         "Start",
         false},
        {"inspected",
         "device",
         samsung,
         Mode::Mirror,
         "Galaxy S23",
         "Samsung · Android 14 · 1080×2340",
         {"USB", "Fast USB profile"},
         "Start",
         true},
        {"camera",
         "device",
         samsung,
         Mode::Camera,
         "Galaxy S23",
         "Samsung · Android 14 · 1080×2340",
         {"USB", "Stable camera profile"},
         "Open camera",
         true},
        {"no brand, width only",
         "device",
         DeviceProfile{.model = "X", .release = "13", .width = 1080},
         Mode::Game,
         "X",
         "Android 13",
         {"USB", "Game-ready profile"},
         "Start",
         true},
        {"brand whose capital is two letters",
         "device",
         DeviceProfile{.model = "X", .brand = "ßeta", .release = "12"},
         Mode::Mirror,
         "X",
         "SSeta · Android 12",
         {"USB", "Fast USB profile"},
         "Start",
         true},
    };
    // Clears all four maps so each case starts from its one phone alone.
    for (const auto& c : cases) {
        view->devices.clear();
        view->profiles.clear();
        view->configs.clear();
        view->recommendations.clear();
        add_phone("R5CT1", c.state);
        if (c.profile) add_profile("R5CT1", *c.profile);
        view->selected = "R5CT1";
        auto tree = page(c.mode);
        // The card is the page's second child, after the title. The second child of its first row
        // holds the title, subtitle and chips, in that order.
        const auto& card = tree.child_elements()[1];
        const auto& details = card.child_elements()[0].child_elements()[1];
        EXPECT_EQ(kt::texts(details.child_elements()[0]), std::vector<std::string>{c.title})
            << c.name;
        EXPECT_EQ(kt::texts(details.child_elements()[1]), std::vector<std::string>{c.subtitle})
            << c.name;
        EXPECT_EQ(kt::texts(details.child_elements()[2]), c.chips) << c.name;
        const auto& start = element(tree, "start");
        EXPECT_TRUE(has(kt::texts(start), c.label)) << c.name;
        EXPECT_EQ(enabled(start), c.start_enabled) << c.name;
        // The record switch appears only when a profile lets a configuration be built.
        EXPECT_EQ(kt::find(tree, "sw-rec") != nullptr, c.profile.has_value())
            << c.name << ": cards need a configuration";
        EXPECT_TRUE(kt::find(tree, "log-toggle")) << c.name;
    }
}

// Marking the stored recommendation as Learned changes the profile chip to its tested wording.
TEST_F(SessionPage, LearnedProfilesAreNamedAsTested) {
    select_phone("R5CT1");
    view->config_for("R5CT1", Mode::Mirror);
    view->recommendations.at({"R5CT1", Mode::Mirror}).kind = ProfileKind::Learned;
    EXPECT_TRUE(has(kt::texts(page(Mode::Mirror)), "Tested on this phone"));
}

// Any launch in flight, here a Camera launch whose task fails, makes Start read "Starting…" and
// drops its handler on every mode page.
TEST_F(SessionPage, AnyLaunchInFlightDisablesEveryStart) {
    select_phone("R5CT1");
    select_phone("R5CT2");
    view->launching.emplace(Mode::Camera, tasks::spawn([] {
                                return tasks::Outcome<LaunchResult>(std::unexpected("no"));
                            }));
    for (Mode mode : all_modes) {
        const kit::Element tree = page(mode);  // `start` points into it
        const auto& start = element(tree, "start");
        EXPECT_TRUE(has(kt::texts(start), "Starting…"));
        EXPECT_FALSE(enabled(start));
    }
}

// A running phone shows a red Stop in place of Start on every mode page, with "Live" in its card.
// Clicking Stop starts a stop task.
TEST_F(SessionPage, ALivePhoneShowsStopOnEveryModePage) {
    select_phone("R5CT1");
    view->running = {"R5CT1"};
    for (Mode mode : all_modes) {
        auto tree = page(mode);
        EXPECT_FALSE(kt::find(tree, "start"));
        const auto& stop = element(tree, "stop");
        EXPECT_EQ(stop.style().background, kit::Background(kit::rgb(0xf87171)));
        EXPECT_TRUE(has(kt::texts(tree.child_elements()[1]), "Live"));
    }
    ASSERT_TRUE(kt::click(page(Mode::Desktop), "stop", app));
    EXPECT_TRUE(view->stop_task);
}

// The handler reads the selection at click time, not when the page was built. With the selection
// cleared, the click neither launches nor queues. With the selection restored, the same built tree
// launches Game.
TEST_F(SessionPage, StartUsesThePhoneSelectedAtTheClick) {
    select_phone("R5CT1");
    auto drawn = page(Mode::Game);
    view->selected.reset();
    ASSERT_TRUE(kt::click(drawn, "start", app));
    EXPECT_FALSE(view->launching);
    EXPECT_TRUE(view->start_queue.empty());

    view->selected = "R5CT1";
    ASSERT_TRUE(kt::click(drawn, "start", app));
    ASSERT_TRUE(view->launching);
    EXPECT_EQ(view->launching->first, Mode::Game);
}

// With no status there is no status line, and the third child is the Smart profile card. With a
// status, the line gets a green check or a red alert icon, a background tinted at 10 % and a
// border at 25 % of that colour, and sits third, right after the phone card.
TEST_F(SessionPage, StatusLineShowsItsStateOrNothing) {
    select_phone("R5CT1");
    struct Case {
        std::optional<std::pair<bool, std::string>> status;
        std::optional<std::string> icon;
        kit::Hsla color;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, {}},
        {std::pair{true, std::string("Session started.")}, "circle-check", kit::rgb(0x4ade80)},
        {std::pair{false, std::string("No phone answered.")}, "triangle-alert", kit::rgb(0xf87171)},
    };
    for (const auto& c : cases) {
        view->status = c.status;
        auto line = view->status_line();
        ASSERT_EQ(line.has_value(), c.icon.has_value());
        auto tree = page(Mode::Mirror);
        if (!c.icon) {
            EXPECT_EQ(kt::texts(tree.child_elements()[2]).front(), "Smart profile")
                << "the cards follow the phone card";
            continue;
        }
        EXPECT_EQ(kt::icons(*line), std::vector<std::string>{*c.icon});
        EXPECT_EQ(kt::texts(*line), std::vector<std::string>{c.status->second});
        EXPECT_EQ(line->style().background, kit::Background(c.color.opacity(0.1f)));
        EXPECT_EQ(line->style().border_color, c.color.opacity(0.25f));
        EXPECT_EQ(kt::texts(tree.child_elements()[2]), std::vector<std::string>{c.status->second});
    }
}

// The page as the user meets it, at the smallest window.
class SessionPageInUse : public PageTest {
protected:
    // The window uses the smallest size. The phone is both in the view and among the fake tools,
    // so a start reaches the tools. Forty log lines give the log something to scroll.
    void SetUp() override {
        PageTest::SetUp();
        window->resize(860, 560);
        select_phone("R5CT1");
        tools.add_phone("R5CT1");
        view->last_refresh = clock;  // the clock stands still: no listing replaces the phones
        for (int i = 1; i <= 40; ++i) view->log.push("line " + std::to_string(i));
    }
    // True only when the log can scroll and sits at its bottom; a log that fits, with scroll_max
    // 0, counts as not at the end.
    bool log_at_end() {
        const auto& log = laid("log-scroll");
        return log.scroll_max > 0 && log.scroll_y == log.scroll_max;
    }
};

// The column is first scrolled far down. A failed launch must still bring the whole status line
// into view and open the log at its newest line.
TEST_F(SessionPageInUse, AFailedStartShowsItsMessageAndTheLogsNewestLines) {
    wheel_over("content", 5000);
    ASSERT_GT(laid("content").scroll_y, 500);
    view->launching.emplace(Mode::Mirror, tasks::spawn([]() -> tasks::Outcome<LaunchResult> {
                                return std::unexpected("Could not start scrcpy: no window.");
                            }));
    // Each tick checks the launch task, and launching empties once its outcome has been taken.
    tick_until([&] { return !view->launching; });
    ASSERT_TRUE(view->log_expanded);
    window->render_now();
    EXPECT_TRUE(kt::shows_whole(*window, "status"));
    EXPECT_EQ(kt::texts(*laid("status").element),
              std::vector<std::string>{"Could not start scrcpy: no window."});
    EXPECT_TRUE(log_at_end()) << "the log opens at its newest line";
}

// An engine too old for the launches: Start says so, and no session is tried.
TEST_F(SessionPageInUse, AStartWithAnEngineTooOldSaysSo) {
    // The fake engine reports version 1.25. Start fails with the too-old message, and the only
    // engine call recorded is the version query.
    tools.set_scrcpy("version", "1.25");
    ASSERT_TRUE(kt::click(page(Mode::Mirror), "start", app));
    tick_until([&] { return !view->launching; });
    EXPECT_EQ(view->status,
              std::pair(false, std::string("scrcpy 1.25 is too old: Pocketglass needs 4.0 or "
                                           "newer. Open Doctor for help.")));
    for (const auto& call : tools.scrcpy_calls())
        EXPECT_EQ(call.argv, std::vector<std::string>{"--version"}) << "no session tried";
    // Closes the log and resizes to the usual window size for a picture of the refusal.
    view->log_expanded = false;
    window->resize(1120, 780);
    EXPECT_TRUE(window->save_png(kt::output_dir() / "mirror-page-old-engine-1120x780.png"));
}

// Words longer than their line break inside: a recording path, an unbroken log line.
TEST_F(SessionPageInUse, LongTextStaysInsideItsBox) {
    // Neither this path nor the 120-character log line has a space, so they can only fit by
    // breaking inside the word.
    const std::string path =
        "/root/Movies/Pocketglass/Recordings/2024-05-01/"
        "Pocketglass-19-41-55-adb-R58M123ABC-xyz__adb-tls-connect__tcp.mkv";
    view->set_status(true, "Session started. Recording to " + path);
    view->log.push("scrcpy: " + std::string(120, 'x'));
    view->log_expanded = true;
    // At both the smallest and the usual size, no text leaves the column and the message's right
    // edge stays inside the status box.
    for (auto [width, height] : {std::pair{860.0f, 560.0f}, {1120.0f, 780.0f}}) {
        window->resize(width, height);
        EXPECT_EQ(texts_out_of_the_column(), std::vector<std::string>{}) << width;
        const kit::LayoutNode& status = laid("status");
        // The status line's second laid-out child is the message box measured against the line's
        // own box.
        kit::Rect message = status.children[1].box;
        EXPECT_LE(message.x + message.w, status.box.x + status.box.w) << width;
    }
    auto shot = [&](const char* name) { EXPECT_TRUE(window->save_png(kt::output_dir() / name)); };
    shot("long-status-1120x780.png");
    window->resize(860, 560);
    shot("long-status-860x560.png");
    // The last picture scrolls the column down to show the long log line.
    wheel_over("content", 5000);
    shot("long-log-line-860x560.png");
}

// The open log follows new lines while at its end. After the user scrolls it up by 60, new lines
// leave its position untouched. Scrolling back to the end makes it follow again.
TEST_F(SessionPageInUse, TheOpenLogFollowsItsNewestLineUnlessScrolledUp) {
    wheel_over("content", 5000);
    ASSERT_TRUE(kt::click_shown(*window, "log-toggle"));
    ASSERT_TRUE(view->log_expanded);
    wheel_over("content", 5000);  // over the log at its end: the column scrolls on
    ASSERT_TRUE(kt::shows_whole(*window, "log-scroll"));
    EXPECT_TRUE(log_at_end()) << "opened";
    struct Case {
        const char* what;
        float wheel;  // over the log, down (> 0) or up
        bool at_end;
    };
    for (Case c :
         {Case{"new lines", 0, true}, Case{"scrolled up", -60, false}, Case{"more lines", 0, false},
          Case{"scrolled back down", 5000, true}, Case{"lines again", 0, true}}) {
        if (c.wheel != 0) wheel_over("log-scroll", c.wheel);
        // The position is taken before the push, so a case that must not follow can check it
        // stayed the same.
        float before = laid("log-scroll").scroll_y;
        view->log.push(std::string("after ") + c.what);
        // notify makes the view rebuild, so the layout includes the pushed line before it is
        // measured.
        view->notify();
        EXPECT_EQ(log_at_end(), c.at_end) << c.what;
        if (!c.at_end) {
            EXPECT_EQ(laid("log-scroll").scroll_y, before) << c.what;
        }
    }
}

// With the log open, a pass asks for a frame only when a line arrived; the window renders only
// then or when something else asked for one.
TEST_F(SessionPageInUse, TheOpenLogRendersOnlyWhatChanged) {
    // With the log open, each case counts the view's frame requests and the window's renders
    // across one tick and one turn of Qt events.
    wheel_over("content", 5000);
    ASSERT_TRUE(kt::click_shown(*window, "log-toggle"));
    ASSERT_TRUE(view->log_expanded);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool pass_asks, renders;
    };
    // The toggle click already asked for a frame, which renders on the first pass. A pushed line
    // makes the pass ask for a frame. A status set with notify renders without the pass asking.
    // Passes with nothing new neither ask nor render.
    const std::vector<Case> cases = {
        {"the click's frame", [] {}, false, true},
        {"nothing new", [] {}, false, false},
        {"a new line", [&] { view->log.push("a new line"); }, true, true},
        {"nothing new again", [] {}, false, false},
        {"a status message",
         [&] {
             view->set_status(true, "Session started.");
             view->notify();
         },
         false, true},
        {"nothing new at last", [] {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t renders = window->renders();
        c.change();
        auto requests = view->requests();
        tick();
        // Lets Qt deliver any render that was posted before the counts are compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(view->requests(), requests + (c.pass_asks ? 1 : 0));
        EXPECT_EQ(window->renders(), renders + (c.renders ? 1 : 0));
    }
    // Both changes from the cases have reached the laid-out tree.
    EXPECT_TRUE(has(kt::texts(*window->laid_out()->element), "a new line"));
    EXPECT_TRUE(has(kt::texts(*window->laid_out()->element), "Session started."));
}

// With the log closed its card shows only the number of lines: a pass asks for a frame when that
// number changed, not for lines that leave it as it is (a full log).
TEST_F(SessionPageInUse, TheClosedLogCountFollowsItsLines) {
    // With the log closed, its toggle shows only the line count, and a pass asks for a frame only
    // when that count changed.
    ASSERT_FALSE(view->log_expanded);
    laid("log-toggle");
    auto shown_title = [&] {
        const kit::LayoutNode* toggle = kit::layout::find(*window->laid_out(), "log-toggle");
        return toggle ? kt::texts(*toggle->element) : std::vector<std::string>{};
    };
    struct Case {
        const char* what;
        int new_lines;
        bool pass_asks;
        const char* title;
    };
    // 40 + 1 + 359 lines bring the log to 400, the most it keeps. One more line leaves the count
    // at 400, so no frame is asked for.
    const Case cases[] = {
        {"nothing new", 0, false, "Session log (40)"},
        {"a new line", 1, true, "Session log (41)"},
        {"nothing new again", 0, false, "Session log (41)"},
        {"lines up to the most kept", 359, true, "Session log (400)"},
        {"a line past the most kept", 1, false, "Session log (400)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < c.new_lines; ++i) view->log.push("more");
        auto requests = view->requests();
        tick();
        QCoreApplication::processEvents();
        EXPECT_EQ(view->requests(), requests + (c.pass_asks ? 1 : 0));
        EXPECT_EQ(shown_title(), std::vector<std::string>{c.title});
    }
}

// Two phones on USB and Wi-Fi, the Wi-Fi one live in Camera and remembered, a phone waiting for
// its user's permission, a banner, a status message and a filled session log.
void realistic_state(PageTest& t, Pocketglass& view, kit::App& app) {
    (void)t;
    // Remembers the Wi-Fi phone under a name, gives the app a remote config with a banner, sets a
    // success status, and fills the log with 30 lines.
    view.remembered.remember_wifi("192.168.1.40:5555", "Pixel 7");
    app.set_global(
        Live{RemoteConfig{.version = 3,
                          .banner = Banner{"Pocketglass 2.2 is out with faster Wi-Fi pairing.",
                                           "https://example.com/news"}}});
    view.status = {true, "Session started."};
    // i % 3 is zero for 3, 6, …, 30, so ten lines are the attempt line and the other twenty are
    // renderer lines.
    for (int i = 1; i <= 30; ++i)
        view.log.push(
            i % 3
                ? "INFO: Renderer: opengl 3.3 (frame " + std::to_string(i) + ")"
                : "Attempt 1/1: scrcpy --serial=R5CT1234ABC --max-size=1920 --max-fps=60 "
                  "--video-codec=h264 --video-bit-rate=8M --stay-awake --window-title=Galaxy S23");
}

// Sets up one USB phone with a profile and one Wi-Fi phone live in Camera, then pictures each mode
// page. The "whole" pictures use tall windows so the full page fits.
TEST_F(SessionPage, PicturesOfTheModePages) {
    select_phone("R5CT1234ABC");
    // Overrides the profile fields and the listed model so the card shows realistic names.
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
        ASSERT_TRUE(
            kt::render_png(std::make_shared<kit::Root>(view), app, p.width, p.height, path));
    }
    // With the selection cleared, a last picture shows the empty state at the smallest size.
    view->selected.reset();
    ASSERT_TRUE(kt::render_png(std::make_shared<kit::Root>(view), app, 860, 560,
                               kt::output_dir() / "empty-state-860x560.png"));
}

}  // namespace
