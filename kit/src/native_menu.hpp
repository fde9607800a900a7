// Native Qt menus built from a plain description; shared by the application menus and the tray.
#pragma once

#include <QKeySequence>

#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace kit::native_menu {

struct Entry {
    std::string title;
    bool enabled = true;
    bool separator = false;
    QKeySequence shortcut;          // shown beside the title; pressing it is the key map's job
    std::vector<Entry> children;    // a submenu when not empty
    std::function<void()> chosen;   // runs when the user picks the item
};

// Appends the entries to `menu`; submenus become children of `menu`.
void fill(QMenu& menu, const std::vector<Entry>& entries);

}  // namespace kit::native_menu
