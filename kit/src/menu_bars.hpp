// Realises the application menus as a native menu bar on each top-level window, where the desktop
// offers global menus; elsewhere it adds nothing to the windows.
#pragma once

#include <memory>
#include <vector>

#include "app_menus.hpp"
#include "native_menu.hpp"

namespace kit {

class App;

class MenuBars {
public:
    explicit MenuBars(App& app);  // watches windows being shown from now on
    ~MenuBars();                  // removes the bars it added
    MenuBars(const MenuBars&) = delete;
    MenuBars& operator=(const MenuBars&) = delete;

    // The menus changed: rebuild every bar.
    void rebuild();
    // Whether the desktop shows native (global) menu bars; known once a window has painted.
    bool native() const;

    // One menu's items as native entries: each shows its action's keystroke and dispatches it.
    static std::vector<native_menu::Entry> entries(const Menu& menu, App& app);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kit
