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
        auto shown = title(entry.title);
        if (!entry.children.empty()) {
            auto* submenu = menu.addMenu(shown);
            submenu->setEnabled(entry.enabled);
            fill(*submenu, entry.children);
            continue;
        }
        auto* action = menu.addAction(shown);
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

QString title(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

std::string shown(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && ++i == text.size()) break;
        out += text[i];
    }
    return out.toStdString();
}

}  // namespace kit::native_menu
