// The application menus: the model realised as native menus, with keystrokes shown and choices
// dispatched, and nothing drawn inside windows on a desktop without a global menu.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app_test_support.hpp"
#include "components.hpp"
#include "menu_bars.hpp"
#include "native_menu.hpp"
#include "testing.hpp"
#include "window.hpp"

namespace {

struct CloseWindow : kit::SimpleAction<CloseWindow> {
    static constexpr std::string_view NAME = "kit_test::CloseWindow";
};
struct Quit : kit::SimpleAction<Quit> {
    static constexpr std::string_view NAME = "kit_test::Quit";
};
struct About : kit::SimpleAction<About> {
    static constexpr std::string_view NAME = "kit_test::About";
};

std::vector<kit::Menu> menus() {
    return {
        {"Pocketglass",
         {kit::MenuItem::action_item("About", About{}), kit::MenuItem::separator(),
          kit::MenuItem::action_item("Quit Pocketglass", Quit{})}},
        {"Window", {kit::MenuItem::action_item("Close Window", CloseWindow{})}},
    };
}

TEST(AppMenus, RealisedWithKeystrokesAndDispatch) {
    kit_test::TestApp test;
    auto& app = test.app;
    ASSERT_TRUE(app.bind_keys({kit::KeyBinding::make("cmd-w", CloseWindow{}),
                               kit::KeyBinding::make("secondary-w", CloseWindow{}),
                               kit::KeyBinding::make("cmd-q", Quit{})}));
    std::vector<std::string> dispatched;
    app.on_action<Quit>([&](const Quit&, kit::App&) { dispatched.emplace_back("quit"); });
    app.on_action<CloseWindow>(
        [&](const CloseWindow&, kit::App&) { dispatched.emplace_back("close"); });
    app.set_menus(menus());
    ASSERT_EQ(app.menus().size(), 2u);

    struct Row {
        QString text;
        QString shortcut;
        bool separator;
    };
    struct Case {
        std::size_t menu;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {0, {{"About", "", false}, {"", "", true}, {"Quit Pocketglass", "Ctrl+Q", false}}},
        {1, {{"Close Window", "Ctrl+W", false}}},
    };
    for (const auto& c : cases) {
        QMenu menu;
        kit::native_menu::fill(menu, kit::MenuBars::entries(app.menus()[c.menu], app));
        auto actions = menu.actions();
        ASSERT_EQ(actions.size(), static_cast<qsizetype>(c.rows.size()));
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(actions[i]->isSeparator(), c.rows[i].separator);
            EXPECT_EQ(actions[i]->text(), c.rows[i].text);
            EXPECT_EQ(actions[i]->shortcut().toString(), c.rows[i].shortcut);
            EXPECT_EQ(actions[i]->shortcutContext(),
                      c.rows[i].shortcut.isEmpty() ? Qt::WindowShortcut : Qt::WidgetShortcut);
            if (!actions[i]->isSeparator()) actions[i]->trigger();
        }
    }
    // "About" has no handler: choosing it does nothing.
    EXPECT_EQ(dispatched, (std::vector<std::string>{"quit", "close"}));
}

TEST(AppMenus, TitlesShowAsWritten) {
    kit_test::TestApp test;
    kit::Menu menu{"R&D", {kit::MenuItem::action_item("Save & Quit", Quit{})}};
    QMenu native;
    kit::native_menu::fill(native, kit::MenuBars::entries(menu, test.app));
    // iconText reads the text Qt was handed as its menus show it.
    EXPECT_EQ(native.actions()[0]->iconText(), "Save & Quit");
    EXPECT_EQ(kit::native_menu::shown(native.actions()[0]->text()), "Save & Quit");
}

TEST(AppMenus, NothingIsDrawnInsideWindowsWithoutGlobalMenu) {
    kit_test::TestApp test;
    QWidget before;
    before.show();
    test.app.set_menus(menus());
    QWidget after;
    after.show();
    test.app.set_menus(menus());  // a rebuild touches no window either
    for (QWidget* window : {&before, &after}) {
        EXPECT_TRUE(window->findChildren<QMenuBar*>().isEmpty());
    }
}

// Asking Qt whether bars are global builds a throw-away bar, which loads every image plugin: that
// waits until a window has painted its first frame, and still adds nothing inside the window.
// Plugins stay loaded after their Qt application has gone: counted in a process of its own.
TEST(AppMenus, AskedOnlyAfterTheFirstFrame) {
    if (!kit_test::in_a_process_of_its_own()) return;
    kit_test::TestApp test;
    auto image_plugins = [] {
        std::ifstream maps("/proc/self/maps");
        int loaded = 0;
        for (std::string line; std::getline(maps, line);)
            if (line.find("/imageformats/") != std::string::npos) ++loaded;
        return loaded;
    };
    test.app.set_menus(menus());
    auto window = kit::Window::open(
        test.app, {.width = 200, .height = 100, .centered = false},
        std::make_shared<kit::testing::FnView>([](kit::Window&, kit::App&) { return kit::div(); }));
    ASSERT_TRUE(window);
    EXPECT_EQ(image_plugins(), 0) << "before the first frame";
    bool after = false;
    test.app.after_first_frame([&](kit::App&) { after = true; });
    ASSERT_TRUE(kit_test::process_until([&] { return after; }));
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(qobject_cast<QMenuBar*>(widget));
        EXPECT_TRUE(widget->findChildren<QMenuBar*>().isEmpty());
    }
    EXPECT_EQ(image_plugins(), 0) << "after the question was asked";
}

}  // namespace
