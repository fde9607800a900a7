// The Settings page: the status line, the menu-bar launcher switch and the About card.
#include "app.hpp"
#include "components.hpp"
#include "pages.hpp"
#include "prefs.hpp"
#include "ui.hpp"

kit::Element Pocketglass::settings_page(kit::Window&, kit::App& cx) {
    // The switch keeps no state of its own: the saved preference redraws every window.
    auto menu_bar = listener<bool>([](Pocketglass& view, bool on, kit::App& app) {
        view.tell_save(SavedFile::Settings,
                       prefs::update_prefs(app, [on](Prefs& p) { p.menu_bar = on; }));
    });
    return page_column("Settings", "How Pocketglass fits into this computer.")
        .child(ui::card().child(ui::setting_row(
            app::h_flex_label("Menu bar launcher"),
            "Your phones and their battery in the menu bar; start any mode or stop a session in "
            "one click.",
            kit::switch_control("sw-menubar", prefs::current(cx).menu_bar, menu_bar))))
        .child(ui::card()
                   .child(ui::card_title("icons/info.svg", "About"))
                   .child(ui::secondary(""))
                   .child(ui::muted(
                       "Everything runs on this computer. Pocketglass has no account and sends "
                       "nothing about your phone anywhere.")));
}
