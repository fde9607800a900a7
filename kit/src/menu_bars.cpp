// Native menu bars for the application menus: one QMenuBar per top-level window, added when the
// window is first shown, and only when Qt can hand it to the desktop's global menu. A bar that
// would be drawn inside the window is never made. Whether Qt can is asked of a throw-away bar
// after the first frame.
#include "menu_bars.hpp"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>

#include "application.hpp"
#include "qt_keys.hpp"

namespace kit {
namespace {

// The desktop's own style, but without the icon of a bar's overflow button: a bar's constructor
// asks for it, and reading it loads every image plugin Qt has, for a button no bar of ours shows
// (bars only go to the global menu). Everything else is the base style's.
class BarStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (icon == SP_ToolBarHorizontalExtensionButton) return {};
        return QProxyStyle::standardIcon(icon, option, widget);
    }
};

void use_bar_style() {
    if (qApp->property("kit-bar-style").toBool()) return;
    qApp->setProperty("kit-bar-style", true);
    QApplication::setStyle(new BarStyle);
}

}  // namespace

struct MenuBars::Impl : QObject {
    App& app;
    bool native = false;
    bool probed = false;
    std::vector<QPointer<QMenuBar>> bars;

    explicit Impl(App& owner) : app(owner) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        qApp->installEventFilter(this);
        use_bar_style();
        app.after_first_frame([self = QPointer<Impl>(this)](App&) {
            if (self) self->probe();
        });
    }
    void probe() {
        {
            QMenuBar probe;
            native = probe.isNativeMenuBar();
        }
        probed = true;
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible()) attach(*widget);
        }
    }
    ~Impl() override {
        for (auto& bar : bars) delete bar.data();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            attach(*static_cast<QWidget*>(watched));
        }
        return false;
    }

    void attach(QWidget& window) {
        if (!probed || !native || !window.isWindow() || window.windowType() != Qt::Window) return;
        if (qobject_cast<QMenuBar*>(&window) || window.property("kit-menu-bar").toBool()) return;
        window.setProperty("kit-menu-bar", true);
        auto* bar = new QMenuBar(&window);
        fill(*bar);
        bars.emplace_back(bar);
    }

    void fill(QMenuBar& bar) {
        for (auto* menu : bar.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete menu;
        bar.clear();
        for (const auto& menu : app.menus()) {
            auto* shown = bar.addMenu(native_menu::title(menu.title));
            native_menu::fill(*shown, entries(menu, app));
        }
    }
};

MenuBars::MenuBars(App& app) : impl_(std::make_unique<Impl>(app)) {}
MenuBars::~MenuBars() = default;

void MenuBars::rebuild() {
    std::erase_if(impl_->bars, [](const QPointer<QMenuBar>& bar) { return bar.isNull(); });
    for (auto& bar : impl_->bars) impl_->fill(*bar);
}

bool MenuBars::native() const { return impl_->native; }

std::vector<native_menu::Entry> MenuBars::entries(const Menu& menu, App& app) {
    std::vector<native_menu::Entry> entries;
    for (const auto& item : menu.items) {
        if (item.is_separator()) {
            entries.push_back({.separator = true});
            continue;
        }
        native_menu::Entry entry{.title = item.title};
        if (auto stroke = app.keystroke_for(*item.action)) {
            if (auto combination = qt_keys::to_qt(*stroke))
                entry.shortcut = QKeySequence(*combination);
        }
        entry.chosen = [&app, action = item.action] { app.dispatch(*action); };
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace kit
