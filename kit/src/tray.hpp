// The tray (status) item: an icon from RGBA pixels, a tooltip, a title and a native menu whose
// clicks wait in a queue until the owner's loop drains them. Dropping the item removes it.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// Straight (not premultiplied) RGBA, rows top to bottom.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    bool valid() const {
        return width > 0 && height > 0 &&
               pixels.size() ==
                   static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    }
};

// A template image keeps only its alpha: every pixel is drawn in `colour` (0xRRGGBB) with the
// pixel's own alpha, so that the icon follows the panel's text colour.
RgbaImage tint_template(const RgbaImage& image, std::uint32_t colour);
// What the tray shows of a template image: tinted in `colour`, over a halo one pixel wide in black
// or white, whichever sets `colour` off more. Few trays tell their colours, and a light icon on a
// light panel (or a dark one on a dark panel) would vanish: with its halo it reads on any panel.
RgbaImage template_picture(const RgbaImage& image, std::uint32_t colour);

// Identifies one item of a tray menu. Every item made gets a new id, also in a rebuilt menu, so
// a click on an item of a replaced menu never matches an item of the new one.
struct MenuItemId {
    std::uint64_t value = 0;
    bool operator==(const MenuItemId&) const = default;
};

class TrayMenu {
public:
    struct Entry {
        enum class Kind { Item, Submenu, Separator } kind = Kind::Item;
        std::string title;
        bool enabled = true;
        MenuItemId id;                // of an item
        std::vector<Entry> children;  // of a submenu
    };

    MenuItemId item(std::string title, bool enabled = true);
    void submenu(std::string title, TrayMenu items, bool enabled = true);
    void separator();

    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

struct TrayOptions {
    RgbaImage icon;
    bool icon_is_template = true;
    std::string tooltip;
};

class TrayIcon {
public:
    // Shows the item, with an empty menu. Fails with a text when there is no Qt widgets
    // application, the icon is not valid or the desktop has no system tray.
    static std::expected<std::unique_ptr<TrayIcon>, std::string> create(const TrayOptions& options);
    ~TrayIcon();  // removes the item from the tray
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Replaces the menu. Clicks on the old menu's items that are still queued stay queued.
    void set_menu(const TrayMenu& menu);
    void set_tooltip(std::string tooltip);
    // Text beside the icon; the tray protocols have no place for one, so it joins the tooltip.
    // Empty or nothing: no title.
    void set_title(std::optional<std::string> title);
    std::optional<std::string> title() const { return title_; }
    std::string shown_tooltip() const;
    // The colour a template icon is drawn in: the tray's foreground where it tells, else light,
    // for the dark panels of most desktops.
    std::uint32_t icon_colour() const { return icon_colour_; }

    // The next clicked item, oldest first; never waits.
    std::optional<MenuItemId> next_click();
    // Picks an item of the attached menu as the user would: `path` holds the titles of the
    // submenus on the way and then the item's, as the menu shows them. False when there is no
    // such enabled item.
    bool choose(const std::vector<std::string>& path);
    // The titles of the attached menu's top-level entries as the menu shows them; separators are
    // empty.
    std::vector<std::string> shown_titles() const;

private:
    TrayIcon() = default;
    void update_tooltip();

    struct Native;
    std::unique_ptr<Native> native_;
    std::string tooltip_;
    std::optional<std::string> title_;
    std::uint32_t icon_colour_ = 0;
    std::shared_ptr<std::deque<MenuItemId>> clicks_ = std::make_shared<std::deque<MenuItemId>>();
};

}  // namespace kit

template <>
struct std::hash<kit::MenuItemId> {
    std::size_t operator()(const kit::MenuItemId& id) const noexcept {
        return std::hash<std::uint64_t>{}(id.value);
    }
};
