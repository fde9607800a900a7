// Preferences read member by member, written in their exact compact form, and the rule that
// decides when a fetched configuration replaces the live one.
#include "prefs.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "../../core/tests/test_support.hpp"
#include "../../core/tests/web_server.hpp"
#include "../../kit/tests/app_test_support.hpp"
#include "../../testing/disk_limits.hpp"
#include "application.hpp"
#include "components.hpp"
#include "testing.hpp"
#include "timers.hpp"
#include "virtual_clock.hpp"
#include "window.hpp"

namespace {

using test_support::write_file;
namespace fs = std::filesystem;

// Each case gets a fresh folder, so no file from an earlier case is read. A member of the wrong
// type falls back to its own default while the other members still count: "menu_bar":"no" gives
// {true, false}. An array, an empty file or trailing text after the object gives the defaults
// {true, true}, and an unknown member is ignored.
TEST(Prefs, FileIsReadMemberByMember) {
    struct Case {
        // With no content, no file is written at all, which must read the same as an empty file.
        std::optional<std::string> content;  // nothing: no file
        Prefs prefs;
    };
    const Case cases[] = {
        {std::nullopt, {true, true}},
        {"", {true, true}},
        {R"({"menu_bar":false})", {false, true}},
        {R"({"menu_bar":"no","auto_connect":false})", {true, false}},
        {R"([true,false])", {true, true}},
        {R"({"auto_connect":false,"extra":1,"menu_bar":false})", {false, false}},
        {R"({"menu_bar":false} trailing)", {true, true}},
    };
    for (const auto& c : cases) {
        test_support::TempDir dir;
        if (c.content) write_file(dir / "prefs.json", *c.content);
        EXPECT_EQ(prefs::read(dir / "prefs.json"), c.prefs) << c.content.value_or("(none)");
    }
}

TEST(Prefs, SaveWritesTheCompactFormIntoTheDataFolder) {
    test_support::IsolatedHome home;
    // The size pins the form with no spaces: 1 brace, 10 for the quoted "menu_bar", 1 colon, 4 for
    // true, 1 comma, 14 for the quoted "auto_connect", 1 colon, 4 for true and 1 brace make 37.
    EXPECT_EQ(prefs::compact(Prefs{}), R"({"menu_bar":true,"auto_connect":true})");
    EXPECT_EQ(prefs::compact(Prefs{}).size(), 37u);
    ASSERT_TRUE(Prefs{.menu_bar = false}.save());
    // IsolatedHome makes the data folder this path under the temporary home.
    auto file = home / ".local/share/Pocketglass/prefs.json";
    EXPECT_EQ(test_support::read_file(file), R"({"menu_bar":false,"auto_connect":true})");
    EXPECT_EQ(prefs::read(file), (Prefs{false, true}));
}

TEST(Prefs, SaveOnAFullDiskKeepsTheSavedChoices) {
    test_support::IsolatedHome home;
    auto file = home / ".local/share/Pocketglass/prefs.json";
    ASSERT_TRUE((Prefs{.menu_bar = false, .auto_connect = false}.save()));
    {
        // A 10-byte limit is below the 37 or more bytes any compact form needs, so the write fails
        // with EFBIG's message. The read after the block shows the earlier file was not cut short
        // or emptied by the failed save.
        ScopedFileSizeLimit full_disk(10);
        auto saved = Prefs{}.save();
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().message(), "File too large");
    }
    EXPECT_EQ(prefs::read(file), (Prefs{false, false}));
}

// A damaged file is still replaced by the next change, but kept aside first; the preferences have
// no session log at hand, so standard error says where it went. A file that its permissions hide
// from us is never replaced: the choice then lives in memory only.
TEST(Prefs, ADamagedFileIsKeptAsideAndAHiddenOneIsNeverReplaced) {
    test_support::IsolatedHome home;
    const auto file = home / ".local/share/Pocketglass/prefs.json";
    const auto broken = file.string() + ".broken";
    const std::string damaged = R"({"menu_bar":true,"auto_connect":false)";  // cut short
    write_file(file, damaged);
    kit::App app;
    testing::internal::CaptureStderr();
    // The damaged file counts as the defaults, not as its readable part. So the change starts from
    // {true, true}, and its auto_connect false is lost.
    const auto replaced = prefs::update_prefs(app, [](Prefs& p) { p.menu_bar = false; });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pocketglass: Kept the damaged prefs.json as " + broken + ".\n");
    EXPECT_TRUE(replaced);
    // The copy set aside is byte for byte what was damaged.
    EXPECT_EQ(test_support::read_file(broken), damaged);
    EXPECT_EQ(test_support::read_file(file), R"({"menu_bar":false,"auto_connect":true})");

    // With no permission bits the next update can neither read nor replace the file.
    fs::permissions(file, fs::perms::none);
    {
        ScopedPermissionBits bits;
        // A user whom permission bits do not stop, such as root, could open the file, so the rest
        // of the case would prove nothing.
        if (std::ifstream(file).is_open())
            GTEST_SKIP() << "permission bits do not count for this user";
        auto saved = prefs::update_prefs(app, [](Prefs& p) { p.auto_connect = false; });
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), std::errc::permission_denied);
        // The change still reaches the in-memory preferences although saving failed.
        EXPECT_EQ(prefs::current(app), (Prefs{false, false}));
    }
    // Read access is given back only to check that the hidden file kept its earlier content and
    // was never replaced.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(test_support::read_file(file), R"({"menu_bar":false,"auto_connect":true})");
    EXPECT_EQ(test_support::read_file(broken), damaged);
}

// Whether or not it differs, the fetched config ends up as the live one, so the checks after the
// call hold for the "equal" case too. The result only says whether it replaced something
// different.
TEST(Prefs, FetchedConfigReplacesTheLiveOneOnlyWhenItDiffers) {
    const RemoteConfig current{1, Banner{"Hello", "https://pocketglass.example/a"}};
    struct Case {
        const char* name;
        std::optional<RemoteConfig> live;
        RemoteConfig fetched;
        bool installed;
    };
    const Case cases[] = {
        {"nothing live", std::nullopt, current, true},
        {"equal", current, current, false},
        {"link changed", current, {1, Banner{"Hello", "https://pocketglass.example/b"}}, true},
        {"banner gone", current, {1, std::nullopt}, true},
        {"version changed", current, {2, current.banner}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::App app;
        // In the "nothing live" case no Live global exists before the call, and install_fetched
        // creates it.
        if (c.live) app.set_global(Live{c.live});
        EXPECT_EQ(prefs::install_fetched(app, c.fetched), c.installed);
        EXPECT_EQ(app.try_global<Live>()->config, c.fetched);
        EXPECT_EQ(prefs::banner(app), c.fetched.banner);
    }
}

}  // namespace

namespace {

TEST(Prefs, UpdateSavesInstallsAndRedrawsEveryWindow) {
    test_support::IsolatedHome home;
    kit::App app;
    int redraws = 0;
    // The counter shows how many times update_prefs asks every window to redraw.
    auto watch = app.on_refresh_windows([&](kit::App&) { ++redraws; });
    // The written file carries auto_connect false from this global, so the update starts from the
    // preferences in memory rather than from the defaults.
    app.set_global(Prefs{.auto_connect = false});
    EXPECT_TRUE(prefs::update_prefs(app, [](Prefs& p) { p.menu_bar = false; }));
    EXPECT_EQ(test_support::read_file(home / ".local/share/Pocketglass/prefs.json"),
              R"({"menu_bar":false,"auto_connect":false})");
    EXPECT_EQ(prefs::current(app), (Prefs{false, false}));
    EXPECT_EQ(redraws, 1);
}

}  // namespace

namespace {

// The loop against a local server: a fetch at start, then one 120 s after each fetch ends. A
// failed or invalid fetch keeps what is live; a different document replaces it and redraws.
TEST(Prefs, LiveConfigFollowsTheServedDocument) {
    test_support::IsolatedHome home;
    // The cached document is what init shows until the first fetch ends.
    write_file(home / ".local/share/Pocketglass/remote-config.json",
               R"({"version":3,"banner":{"text":"Cached news"}})");
    test_support::WebServer server;
    test_support::ScopedEnv source("POCKETGLASS_CONFIG_URL", server.url("config.json"));
    kit_test::TestApp test;
    auto clock = std::make_shared<kit::VirtualClock>();
    test.app.use_clock(clock);
    int redraws = 0;
    auto watch = test.app.on_refresh_windows([&](kit::App&) { ++redraws; });

    struct Case {
        const char* name;
        std::optional<std::string> served;  // nothing: no such file
        std::string banner;
        int redraws;
    };
    const Case cases[] = {
        {"not found", std::nullopt, "Cached news", 0},
        {"a new document", R"({"version":4,"banner":{"text":"Fresh news"}})", "Fresh news", 1},
        {"the same again", R"({"version":4,"banner":{"text":"Fresh news"}})", "Fresh news", 1},
        {"not valid", R"({"version":"five"})", "Fresh news", 1},
    };
    bool started = false;
    std::expected<std::shared_ptr<kit::Window>, std::string> window = std::unexpected("not yet");
    for (const auto& c : cases) {
        server.remove("config.json");
        if (c.served) server.put("config.json", *c.served);
        if (!started) {
            prefs::init(test.app);
            EXPECT_EQ(prefs::banner(test.app), (Banner{"Cached news", std::nullopt}))
                << "before the fetch ends";
            // The first fetch waits for a window's first frame.
            EXPECT_FALSE(kit_test::process_until([&] { return clock->scheduled() == 1; },
                                                 std::chrono::seconds(1)));
            // The window's first frame lets the first fetch start.
            window = kit::Window::open(test.app, {.width = 200, .height = 100, .centered = false},
                                       std::make_shared<kit::testing::FnView>(
                                           [](kit::Window&, kit::App&) { return kit::div(); }));
            ASSERT_TRUE(window);
            started = true;
        } else {
            // At 119 s the timer for the next fetch is still waiting. The 120th second fires it,
            // and the count drops to 0 while the fetch runs.
            clock->advance(std::chrono::seconds(119));
            ASSERT_EQ(clock->scheduled(), 1u) << c.name;
            clock->advance(std::chrono::seconds(1));
            ASSERT_EQ(clock->scheduled(), 0u) << c.name << ": the next fetch runs";
        }
        // A new timer appears only when a fetch has ended, so this waits for the fetch's outcome
        // before checking it.
        ASSERT_TRUE(kit_test::process_until([&] { return clock->scheduled() == 1; })) << c.name;
        EXPECT_EQ(prefs::banner(test.app), (Banner{c.banner, std::nullopt})) << c.name;
        // Redraws add up over the cases. Only "a new document" adds one: the same document again
        // is equal to the live one, and an invalid or missing one leaves the live config in place.
        EXPECT_EQ(redraws, c.redraws) << c.name;
    }
}

}  // namespace
