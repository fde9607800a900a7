// Native Qt menus built from a plain description; shared by the application menus and the tray.
#pragma once

#include <QKeySequence>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace kit::native_menu {

struct Entry {
    std::string title;
    bool enabled = true;
    bool separator = false;
    QKeySequence shortcut;         // shown beside the title; pressing it is the key map's job
    std::vector<Entry> children;   // a submenu when not empty
    std::function<void()> chosen;  // runs when the user picks the item
};

// Appends the entries to `menu`; submenus become children of `menu`.
void fill(QMenu& menu, const std::vector<Entry>& entries);

// The text Qt is handed for a menu title so that it shows the title as written: Qt reads "&" as
// the mark of a keyboard mnemonic and shows "&&" as "&".
QString title(const std::string& text);
// What Qt shows of a menu text it was handed: "&&" as "&", a lone "&" not at all.
std::string shown(const QString& text);

}  // namespace kit::native_menu
