// Builds QMenu contents from native_menu entries.
#include "native_menu.hpp"

#include <QAction>
#include <QMenu>

namespace kit::native_menu {

void fill(QMenu& menu, const std::vector<Entry>& entries) {
    for (const auto& entry : entries) {
        if (entry.separator) {
            menu.addSeparator();
            continue;
        }
        auto title = QString::fromStdString(entry.title);
        if (!entry.children.empty()) {
            auto* submenu = menu.addMenu(title);
            submenu->setEnabled(entry.enabled);
            fill(*submenu, entry.children);
            continue;
        }
        auto* action = menu.addAction(title);
        action->setEnabled(entry.enabled);
        if (!entry.shortcut.isEmpty()) {
            // Shown, but only live while the menu itself has focus: the key map handles the
            // keystroke everywhere else, and must not see it twice.
            action->setShortcut(entry.shortcut);
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        if (entry.chosen) QObject::connect(action, &QAction::triggered, action, entry.chosen);
    }
}

}  // namespace kit::native_menu
