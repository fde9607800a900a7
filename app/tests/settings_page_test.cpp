// The Settings page: the menu-bar switch follows and writes the preference; the About card.
#include <gtest/gtest.h>

#include "page_fixture.hpp"
#include "page_support.hpp"
#include "paths.hpp"
#include "prefs.hpp"

namespace {

namespace kt = kit::testing;

// page builds only the Settings page for the test window, and prefs_file reads back what was
// written to prefs.json in the data folder.
class SettingsPage : public PageTest {
protected:
    kit::Element page() { return view->settings_page(*window, app); }
    std::string prefs_file() const {
        return test_support::read_file(*paths::data_dir() / "prefs.json");
    }
};

// Besides the texts, this checks that with no prefs.json the menu-bar switch starts on.
TEST_F(SettingsPage, ShowsTheLauncherSwitchAndTheAboutCard) {
    for (const char* expected : {"Settings", "Menu bar launcher",
                                 "Your phones and their battery in the menu bar; start any mode or "
                                 "stop a session in one click.",
                                 "About",
                                 "Everything runs on this computer. Pocketglass has no account and "
                                 "sends nothing about your "
                                 "phone anywhere."})
        EXPECT_TRUE(page_support::shows(page(), expected)) << expected;
    EXPECT_EQ(kt::switch_state(page(), "sw-menubar"), true) << "no prefs.json: on by default";
}

// For each auto_connect value, turning the switch off writes both keys, with menu_bar false and
// auto_connect unchanged. Turning it on again updates the preference and the switch.
TEST_F(SettingsPage, TheSwitchWritesMenuBarAndKeepsAutoConnect) {
    struct Case {
        bool auto_connect;
        const char* after_off;
    };
    for (Case c : {Case{true, R"({"menu_bar":false,"auto_connect":true})"},
                   Case{false, R"({"menu_bar":false,"auto_connect":false})"}}) {
        // The preference is set in memory only; the click is what writes the file.
        app.set_global(Prefs{.menu_bar = true, .auto_connect = c.auto_connect});
        ASSERT_TRUE(kt::click(page(), "sw-menubar", app));
        EXPECT_EQ(prefs_file(), c.after_off);
        EXPECT_EQ(kt::switch_state(page(), "sw-menubar"), false);
        EXPECT_EQ(prefs::current(app).auto_connect, c.auto_connect);

        ASSERT_TRUE(kt::click(page(), "sw-menubar", app));
        EXPECT_TRUE(prefs::current(app).menu_bar);
        EXPECT_EQ(kt::switch_state(page(), "sw-menubar"), true);
    }
}

// The picture uses one listed phone and both preferences on.
TEST_F(SettingsPage, Pictures) {
    app.set_global(Prefs{.menu_bar = true, .auto_connect = true});
    view->devices = {{.serial = "R58M", .state = "device", .model = "Galaxy_S23"}};
    EXPECT_TRUE(page_support::shoot(view, app, Page::Settings, "settings-page"));
}

}  // namespace
