// The menu-bar (tray) item: the phone-shaped icon, a menu of the listed phones that starts and
// stops their sessions, and the 250 ms loop that keeps item, menu and title in step with the
// preferences and the root view.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "app.hpp"
#include "model.hpp"
#include "tray.hpp"

namespace kit {
class App;
}

namespace menubar::imp {

// What one clickable menu item does.
struct Start {
    std::string serial;
    Mode mode;
    bool operator==(const Start&) const = default;
};
struct Stop {
    std::string serial;
    bool operator==(const Stop&) const = default;
};
struct ReconnectWifi {
    bool operator==(const ReconnectWifi&) const = default;
};
struct OpenWindow {
    bool operator==(const OpenWindow&) const = default;
};
struct QuitApp {
    bool operator==(const QuitApp&) const = default;
};
using Action = std::variant<Start, Stop, ReconnectWifi, OpenWindow, QuitApp>;
using ActionMap = std::unordered_map<kit::MenuItemId, Action>;

}  // namespace menubar::imp

// A created status item and the menu it carries.
struct Tray {
    std::unique_ptr<kit::TrayIcon> icon;
    menubar::imp::ActionMap actions;  // of the menu currently attached
    // What the current menu was built from; empty until the first menu.
    std::optional<std::pair<std::vector<PhoneSnapshot>, bool>> last;
};

namespace menubar {

// Whether the status item exists right now (the battery reads of `tick` depend on it).
bool item_exists(kit::App& app);

}  // namespace menubar

namespace menubar::imp {

inline constexpr kit::Millis loop_period{250};

// Starts the loop; its first pass comes one period from now.
void init(kit::App& app);

// The UI thread's cell of the status item: it exists exactly while this holds a `Tray`.
std::optional<Tray>& TRAY(kit::App& app);

// Creates the item when wanted and missing, drops it when present and not wanted. A failure goes
// to standard error once per run of identical failures: again after the item existed, after the
// preference was off, or with a different text.
void sync_tray(kit::App& app, bool wanted);
// Rebuilds menu, action map and title when the summaries differ from the last ones.
void refresh(kit::App& app, const std::vector<PhoneSnapshot>& snapshots, bool show_reconnect);

struct BuiltMenu {
    kit::TrayMenu menu;
    ActionMap actions;
};
BuiltMenu build_menu(const std::vector<PhoneSnapshot>& snapshots, bool show_reconnect);

// A new item with an empty menu, or why it cannot be created.
std::expected<Tray, std::string> build_tray();
// The 18 × 18 template icon: a phone outline with a home dot.
kit::RgbaImage tray_icon();

// Runs the actions of every click that has arrived.
void handle_menu_events(kit::App& app);
void run_action(const Action& action, kit::App& app);

}  // namespace menubar::imp
