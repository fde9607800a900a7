// The tray item under a private X display: with Debian's trayer as the system tray, and without
// any tray. Each test makes its own display and Qt application.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "scoped_env.hpp"
#include "tray.hpp"
#include "x11_session.hpp"

// Last: Xlib defines macros (None, Bool) that clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// A private display for this process's Qt application, with Debian's trayer as the system tray
// or with none; no session bus, so that Qt can only find an XEmbed tray.
X11Session private_display(bool tray) {
    auto session = X11Session::start({.tray = tray});
    if (!session) throw std::runtime_error(session.error());
    return std::move(*session);
}

struct Desktop {
    X11Session session;
    ScopedQtPlatform platform{session.display()};

    explicit Desktop(bool tray) : session(private_display(tray)) {}
};

kit::RgbaImage square_icon() {
    kit::RgbaImage image{.width = 4, .height = 4, .pixels = std::vector<std::uint8_t>(64, 0)};
    for (std::size_t i = 3; i < image.pixels.size(); i += 8)
        image.pixels[i] = 255;  // every other pixel
    return image;
}

// Menus and items are found by the text Qt shows for them (iconText reads the text Qt was handed
// as its menus do: "&&" is "&", a lone "&" marks a mnemonic and is not shown).
QMenu* menu_with(const QString& title) {
    for (auto* widget : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(widget);
        if (!menu) continue;
        for (auto* action : menu->actions()) {
            if (action->iconText() == title) return menu;
        }
    }
    return nullptr;
}

QAction* action_in(QMenu& menu, const QString& title) {
    for (auto* action : menu.actions()) {
        if (action->iconText() == title) return action;
        if (auto* sub = action->menu()) {
            if (auto* found = action_in(*sub, title)) return found;
        }
    }
    return nullptr;
}

// Whether Qt's tray window has been embedded into the tray (its parent is no longer the root).
bool docked_in_tray() {
    for (auto* widget : QApplication::allWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") != 0) continue;
        auto* display = XOpenDisplay(nullptr);
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree(display, static_cast<::Window>(widget->winId()), &root, &parent, &children,
                   &count);
        if (children) XFree(children);
        XCloseDisplay(display);
        return parent != 0 && parent != root;
    }
    return false;
}

bool tray_window_exists() {
    for (auto* widget : QApplication::allWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0) return true;
    }
    return false;
}

// The tray tells its foreground colour, as some panels do.
void publish_tray_colour(std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
    auto* display = XOpenDisplay(nullptr);
    auto owner = XGetSelectionOwner(display, XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False));
    long colours[12] = {red, green, blue, 0xffff, 0, 0, 0xffff, 0xffff, 0, 0, 0xffff, 0};
    XChangeProperty(display, owner, XInternAtom(display, "_NET_SYSTEM_TRAY_COLORS", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(colours),
                    12);
    XSync(display, False);
    XCloseDisplay(display);
}

TEST(TrayTemplate, TintKeepsOnlyAlpha) {
    kit::RgbaImage image{.width = 2, .height = 1, .pixels = {0, 0, 0, 255, 10, 20, 30, 0}};
    struct Case {
        std::uint32_t colour;
        std::vector<std::uint8_t> pixels;
    };
    const Case cases[] = {
        {0xf2f2f2, {0xf2, 0xf2, 0xf2, 255, 0xf2, 0xf2, 0xf2, 0}},
        {0x102030, {0x10, 0x20, 0x30, 255, 0x10, 0x20, 0x30, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::tint_template(image, c.colour).pixels, c.pixels);
}

TEST(Tray, WithoutSystemTrayCreationFailsWithText) {
    Desktop desktop(false);
    kit_test::TestApp test;
    auto tray = kit::TrayIcon::create({.icon = square_icon(), .tooltip = "Pocketglass"});
    ASSERT_FALSE(tray);
    EXPECT_EQ(tray.error(), "the desktop has no system tray");
}

TEST(Tray, MenuClicksArriveThroughTheQueue) {
    Desktop desktop(true);
    kit_test::TestApp test;
    auto created = kit::TrayIcon::create({.icon = square_icon(), .tooltip = "Pocketglass"});
    ASSERT_TRUE(created) << created.error();
    auto tray = std::move(*created);
    EXPECT_EQ(tray->icon_colour(), 0xf2f2f2u);  // trayer tells no colour: light
    ASSERT_TRUE(kit_test::process_until(docked_in_tray));

    kit::TrayMenu phone;
    auto mirror = phone.item("Mirror");
    phone.separator();
    auto stop = phone.item("Stop");
    kit::TrayMenu menu;
    menu.submenu("Pixel 8 · 84% · USB · Live", std::move(phone));
    menu.item("Tablet — tap Allow on the phone", false);
    menu.separator();
    auto open = menu.item("Open Pocketglass");
    tray->set_menu(menu);

    auto* native = menu_with("Open Pocketglass");
    ASSERT_TRUE(native);
    EXPECT_EQ(native->actions().size(), 4);
    EXPECT_TRUE(native->actions()[2]->isSeparator());
    EXPECT_EQ(native->actions()[0]->menu()->title(), "Pixel 8 · 84% · USB · Live");

    struct Case {
        const char* title;
        std::optional<kit::MenuItemId> queued;
    };
    const Case cases[] = {
        {"Stop", stop},
        {"Tablet — tap Allow on the phone", std::nullopt},  // disabled
        {"Open Pocketglass", open},
        {"Mirror", mirror},
    };
    for (const auto& c : cases) {
        auto* action = action_in(*native, c.title);
        ASSERT_TRUE(action) << c.title;
        action->trigger();
        EXPECT_EQ(tray->next_click(), c.queued) << c.title;
        EXPECT_FALSE(tray->next_click());
    }

    // Choosing by titles is the same click; disabled items, submenus and unknown titles are not.
    EXPECT_TRUE(tray->choose({"Pixel 8 · 84% · USB · Live", "Stop"}));
    EXPECT_EQ(tray->next_click(), stop);
    for (const auto& path : std::vector<std::vector<std::string>>{
             {"Tablet — tap Allow on the phone"}, {"Pixel 8 · 84% · USB · Live"}, {"Mirror"}, {}}) {
        EXPECT_FALSE(tray->choose(path));
    }
    EXPECT_FALSE(tray->next_click());

    // A rebuilt menu has new ids; clicks wait in order until drained.
    kit::TrayMenu rebuilt;
    auto reopened = rebuilt.item("Open Pocketglass");
    auto quit = rebuilt.item("Quit Pocketglass");
    EXPECT_NE(reopened, open);
    tray->set_menu(rebuilt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* fresh = menu_with("Quit Pocketglass");
    ASSERT_TRUE(fresh);
    action_in(*fresh, "Quit Pocketglass")->trigger();
    action_in(*fresh, "Open Pocketglass")->trigger();
    EXPECT_EQ(tray->next_click(), quit);
    EXPECT_EQ(tray->next_click(), reopened);
    EXPECT_FALSE(tray->next_click());

    tray->set_title("2");
    EXPECT_EQ(tray->shown_tooltip(), "Pocketglass · 2");
    tray->set_title(std::nullopt);
    EXPECT_EQ(tray->shown_tooltip(), "Pocketglass");

    tray.reset();  // dropping the item removes it
    EXPECT_FALSE(tray_window_exists());
}

TEST(Tray, MenuTitlesShowAsWritten) {
    Desktop desktop(true);
    kit_test::TestApp test;
    auto created = kit::TrayIcon::create({.icon = square_icon(), .tooltip = "Pocketglass"});
    ASSERT_TRUE(created) << created.error();
    auto tray = std::move(*created);
    const std::vector<std::string> titles = {
        "AT&T Phone · 77% · USB", "R&D unit — tap Allow on the phone", "&&&", "Tom & Jerry's"};
    kit::TrayMenu phone;
    auto mirror = phone.item("Mirror & more");
    kit::TrayMenu menu;
    menu.submenu(titles[0], std::move(phone));
    menu.item(titles[1], false);
    menu.item(titles[2]);
    menu.item(titles[3]);
    tray->set_menu(menu);

    auto* native = menu_with(QString::fromStdString(titles[1]));
    ASSERT_TRUE(native);
    std::vector<std::string> shown;
    for (auto* action : native->actions()) shown.push_back(action->iconText().toStdString());
    EXPECT_EQ(shown, titles);
    EXPECT_EQ(native->actions()[0]->menu()->actions()[0]->iconText(), "Mirror & more");
    EXPECT_EQ(tray->shown_titles(), titles);
    EXPECT_TRUE(tray->choose({titles[0], "Mirror & more"}));
    EXPECT_EQ(tray->next_click(), mirror);
}

TEST(Tray, TemplateIconTakesTheTraysColour) {
    Desktop desktop(true);
    publish_tray_colour(0x1000, 0x2000, 0x3000);
    kit_test::TestApp test;
    auto tray = kit::TrayIcon::create({.icon = square_icon(), .tooltip = "Pocketglass"});
    ASSERT_TRUE(tray) << tray.error();
    EXPECT_EQ((*tray)->icon_colour(), 0x102030u);
}

}  // namespace
