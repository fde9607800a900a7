// The tray item on QSystemTrayIcon (XEmbed or StatusNotifierItem, whichever Qt finds), its menu a
// QMenu built by native_menu, clicks queued for the owner's loop.
#include "tray.hpp"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "native_menu.hpp"
#include "test_probe.hpp"
#include "x11_desktop.hpp"

namespace kit {
namespace {

// The tint used when the desktop reports no tray foreground colour.
constexpr std::uint32_t light_panel_text = 0xf2f2f2;

// One atomic counter for the whole process, starting at 1, so ids are unique across every menu and
// tray.
MenuItemId new_item_id() {
    static std::atomic<std::uint64_t> next{1};
    return {next.fetch_add(1)};
}

QIcon icon_from(const RgbaImage& image) {
    // The QImage wraps the pixels without copying them, with a stride of width * 4. copy()
    // detaches it before `image` can go away.
    QImage picture(image.pixels.data(), image.width, image.height, image.width * 4,
                   QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(picture.copy()));
}

// WCAG's relative luminance of 0xRRGGBB.
double luminance(std::uint32_t colour) {
    // Converts a gamma-encoded channel to linear. Example: 0x80 gives 128/255 ≈ 0.502, and ((0.502
    // + 0.055) / 1.055)^2.4 ≈ 0.216.
    auto linear = [](std::uint32_t channel) {
        double c = static_cast<double>(channel & 0xff) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // Each shift moves a channel to the low byte, and linear masks off the rest.
    return 0.2126 * linear(colour >> 16) + 0.7152 * linear(colour >> 8) + 0.0722 * linear(colour);
}

// Black or white, whichever has the higher contrast ratio with `colour`.
std::uint32_t halo_colour(std::uint32_t colour) {
    double l = luminance(colour);
    // Compares the contrast against black, (l + 0.05) / 0.05, with the contrast against white,
    // 1.05 / (l + 0.05); ties go to black. Example: mid-grey with l ≈ 0.216 gives 5.32 against
    // 3.95, so black. Pure white gives 21 against 1, also black.
    return (l + 0.05) / 0.05 >= 1.05 / (l + 0.05) ? 0x000000 : 0xffffff;
}

// Shared with the menus' closures, so that a menu still open while the item goes never writes
// into freed memory.
using ClickQueue = std::shared_ptr<std::deque<MenuItemId>>;

// Item closures push their id onto the shared queue; next_click later pops them in the same order.
std::vector<native_menu::Entry> native_entries(const std::vector<TrayMenu::Entry>& entries,
                                               const ClickQueue& clicks) {
    std::vector<native_menu::Entry> native;
    for (const auto& entry : entries) {
        native_menu::Entry out{.title = entry.title, .enabled = entry.enabled};
        switch (entry.kind) {
        case TrayMenu::Entry::Kind::Separator: out.separator = true; break;
        case TrayMenu::Entry::Kind::Submenu:
            out.children = native_entries(entry.children, clicks);
            break;
        case TrayMenu::Entry::Kind::Item:
            // The closure holds its own copy of the shared pointer, so the queue outlives the tray
            // for as long as the menu exists.
            out.chosen = [clicks, id = entry.id] { clicks->push_back(id); };
            break;
        }
        native.push_back(std::move(out));
    }
    return native;
}

}  // namespace

// Replaces the RGB of every pixel and keeps the alpha. Trailing bytes that do not form a whole
// pixel are left as they were.
RgbaImage tint_template(const RgbaImage& image, std::uint32_t colour) {
    RgbaImage tinted = image;
    for (std::size_t i = 0; i + 3 < tinted.pixels.size(); i += 4) {
        tinted.pixels[i] = static_cast<std::uint8_t>(colour >> 16);
        tinted.pixels[i + 1] = static_cast<std::uint8_t>(colour >> 8);
        tinted.pixels[i + 2] = static_cast<std::uint8_t>(colour);
    }
    return tinted;
}

// Draws the glyph in `colour` over a one-pixel halo in the contrasting colour. The halo's alpha is
// the maximum alpha in each 3×3 neighbourhood.
RgbaImage template_picture(const RgbaImage& image, std::uint32_t colour) {
    RgbaImage glyph = tint_template(image, colour);
    RgbaImage picture = tint_template(image, halo_colour(colour));
    auto alpha = [&](int x, int y) -> std::uint8_t {
        // Pixels outside the image count as transparent, so the halo does not wrap around at the
        // edges.
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) return 0;
        return image.pixels[static_cast<std::size_t>(y * image.width + x) * 4 + 3];
    };
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // The halo: as opaque as the most opaque pixel next to it; the glyph goes over it.
            std::uint8_t halo = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) halo = std::max(halo, alpha(x + dx, y + dy));
            auto* out = &picture.pixels[static_cast<std::size_t>(y * image.width + x) * 4];
            const auto* over = &glyph.pixels[static_cast<std::size_t>(y * image.width + x) * 4];
            // Source-over compositing: a is the glyph's weight, b what the halo adds beneath it,
            // and sum the result's alpha. An opaque glyph gives b = 0 and its own colour; a
            // transparent glyph over a full halo gives the halo colour, opaque.
            double a = over[3] / 255.0, b = halo / 255.0 * (1 - a), sum = a + b;
            // When sum is 0 the colour is left untouched and only the alpha is set, to 0.
            for (int c = 0; c < 3 && sum > 0; ++c)
                out[c] = static_cast<std::uint8_t>(std::lround((over[c] * a + out[c] * b) / sum));
            out[3] = static_cast<std::uint8_t>(std::lround(sum * 255));
        }
    }
    return picture;
}

MenuItemId TrayMenu::item(std::string title, bool enabled) {
    // The id returned here is the value next_click yields once the item is chosen.
    auto id = new_item_id();
    entries_.push_back(
        {.kind = Entry::Kind::Item, .title = std::move(title), .enabled = enabled, .id = id});
    return id;
}

void TrayMenu::submenu(std::string title, TrayMenu items, bool enabled) {
    // Takes over the given menu's entries. The submenu entry itself has no id and queues nothing.
    entries_.push_back({.kind = Entry::Kind::Submenu,
                        .title = std::move(title),
                        .enabled = enabled,
                        .children = std::move(items.entries_)});
}

void TrayMenu::separator() { entries_.push_back({.kind = Entry::Kind::Separator}); }

struct TrayIcon::Native {
    QSystemTrayIcon icon;
    QPointer<QMenu> menu;

    // Deletes only the current menu; menus replaced earlier were already handed to deleteLater.
    ~Native() { delete menu.data(); }
};

std::expected<std::unique_ptr<TrayIcon>, std::string> TrayIcon::create(const TrayOptions& options) {
    // The checks run in order: a widgets application (the menus are QMenus), a valid icon, then a
    // tray. A plain QGuiApplication or QCoreApplication fails the first.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return std::unexpected("no application is running");
    }
    if (!options.icon.valid()) return std::unexpected("the icon image is not valid");
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return std::unexpected("the desktop has no system tray");
    }
    std::unique_ptr<TrayIcon> tray(new TrayIcon());
    tray->native_ = std::make_unique<Native>();
    // The tray colour also tints template icons on the next line.
    tray->icon_colour_ = x11_desktop::tray_foreground().value_or(light_panel_text);
    auto image = options.icon_is_template ? template_picture(options.icon, tray->icon_colour_)
                                          : options.icon;
    auto& icon = tray->native_->icon;
    icon.setIcon(icon_from(image));
    tray->tooltip_ = options.tooltip;
    tray->update_tooltip();
    // Installs an empty menu so that a context menu exists and the probe records a menu.
    tray->set_menu(TrayMenu{});
    // A click on the icon opens the menu too, not only the context click.
    QObject::connect(&icon, &QSystemTrayIcon::activated, &icon,
                     [native = tray->native_.get()](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger && native->menu) {
                             native->menu->popup(QCursor::pos());
                         }
                     });
    icon.show();
    return tray;
}

// Tells the probe the tray is gone, so "tray" leaves its document.
TrayIcon::~TrayIcon() { test_probe::tray_removed(); }

void TrayIcon::set_menu(const TrayMenu& menu) {
    // The new menu is built and installed before the old one is dropped.
    auto* native = new QMenu();
    native_menu::fill(*native, native_entries(menu.entries(), clicks_));
    native_->icon.setContextMenu(native);
    if (native_->menu) native_->menu->deleteLater();  // it may be open right now
    native_->menu = native;
    test_probe::tray_menu(menu);
}

void TrayIcon::set_tooltip(std::string tooltip) {
    tooltip_ = std::move(tooltip);
    update_tooltip();
}

void TrayIcon::set_title(std::optional<std::string> title) {
    // An empty title counts as no title.
    title_ = title && !title->empty() ? std::move(title) : std::nullopt;
    update_tooltip();
}

std::string TrayIcon::shown_tooltip() const {
    if (!title_) return tooltip_;
    // Example: tooltip "Timer" with title "2:00" shows "Timer · 2:00". With an empty tooltip it
    // shows "2:00" alone.
    return tooltip_.empty() ? *title_ : tooltip_ + " · " + *title_;
}

void TrayIcon::update_tooltip() {
    native_->icon.setToolTip(QString::fromStdString(shown_tooltip()));
    test_probe::tray_text(title_, tooltip_);
}

// Clicks come out first in, first out. An empty queue yields nothing.
std::optional<MenuItemId> TrayIcon::next_click() {
    if (clicks_->empty()) return std::nullopt;
    auto id = clicks_->front();
    clicks_->pop_front();
    return id;
}

// Follows the shown titles level by level and triggers the last entry. An empty path, a missing or
// disabled title, a submenu at the end, or a step through an entry with no submenu all return
// false.
bool TrayIcon::choose(const std::vector<std::string>& path) {
    QMenu* menu = native_->menu;
    for (std::size_t i = 0; menu && i < path.size(); ++i) {
        QAction* found = nullptr;
        for (auto* action : menu->actions()) {
            // With duplicate titles, the last enabled match wins.
            if (native_menu::shown(action->text()) == path[i] && action->isEnabled())
                found = action;
        }
        if (!found) return false;
        if (i + 1 == path.size()) {
            if (found->menu()) return false;
            found->trigger();
            return true;
        }
        menu = found->menu();
    }
    return false;
}

// Only the top level, separators included as their shown text.
std::vector<std::string> TrayIcon::shown_titles() const {
    std::vector<std::string> titles;
    if (native_->menu)
        for (auto* action : native_->menu->actions())
            titles.push_back(native_menu::shown(action->text()));
    return titles;
}

}  // namespace kit
