// The menu-bar item's loop, its menu built from the phone summaries, and the clicks carried out
// on the root view. All of it runs on the UI thread.
#include "menubar.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "application.hpp"
#include "prefs.hpp"
#include "shell.hpp"
#include "strings.hpp"
#include "text.hpp"

namespace menubar::imp {
namespace {

constexpr int icon_side = 18;
// The most characters of a phone's name a menu title shows: about 350 px in a menu font, so a
// long name leaves the battery, connection and submenu arrow on screen.
constexpr std::size_t name_chars = 48;

struct TrayCell {
    std::optional<Tray> tray;
    // The failure last written to standard error. A desktop without a tray fails on every pass;
    // one line per run of identical failures is enough.
    std::optional<std::string> reported_failure;
};

TrayCell& cell(kit::App& app) {
    if (auto* cell = app.try_global<TrayCell>()) return *cell;
    return app.set_global(TrayCell{});
}

// The name as a menu title shows it: a longer one cut between characters, ending in "…".
std::string shown_name(const std::string& name) {
    if (text::prefix(name, name_chars).size() == name.size()) return name;
    return std::string(text::prefix(name, name_chars - 1)) + "…";
}

// The phone's title in the menu: its name, then what is known, joined by " · ".
std::string phone_title(const PhoneSnapshot& phone) {
    std::string title = shown_name(phone.name);
    if (phone.battery) title += fmt::format(" · {}%", *phone.battery);
    title += phone.wifi ? " · Wi-Fi" : " · USB";
    if (phone.live) title += " · Live";
    return title;
}

void add_phone(kit::TrayMenu& menu, ActionMap& actions, const PhoneSnapshot& phone) {
    if (!phone.ready) {
        const std::string& detail =
            strings::awaits_allow(phone.state) ? "tap Allow on the phone" : phone.state;
        menu.item(fmt::format("{} — {}", shown_name(phone.name), detail), false);
        return;
    }
    kit::TrayMenu modes;
    for (Mode mode : all_modes)
        actions.emplace(modes.item(std::string(mode_label(mode))), Start{phone.serial, mode});
    if (phone.live) {
        modes.separator();
        actions.emplace(modes.item("Stop"), Stop{phone.serial});
    }
    menu.submenu(phone_title(phone), std::move(modes));
}

std::optional<std::string> live_count(const std::vector<PhoneSnapshot>& snapshots) {
    auto live = std::ranges::count_if(snapshots, &PhoneSnapshot::live);
    if (live == 0) return std::nullopt;
    return std::to_string(live);
}

// One pass of the loop, in the order the item depends on: preference, item, menu, clicks.
void pass(kit::App& app) {
    bool wanted = prefs::current(app).menu_bar;
    sync_tray(app, wanted);
    if (auto* main = app.try_global<MainApp>(); wanted && main) {
        refresh(app, main->view->snapshot(), !main->view->remembered.wifi.empty());
    }
    handle_menu_events(app);
}

}  // namespace

std::optional<Tray>& TRAY(kit::App& app) { return cell(app).tray; }

void init(kit::App& app) { app.spawn_loop(loop_period, pass); }

void sync_tray(kit::App& app, bool wanted) {
    auto& [tray, reported] = cell(app);
    if (!wanted) {
        tray.reset();
        reported.reset();
        return;
    }
    if (tray) return;
    auto built = build_tray();
    if (built) {
        tray = std::move(*built);
        reported.reset();
    } else if (reported != built.error()) {
        fmt::print(stderr, "pocketglass: menu bar item failed: {}\n", built.error());
        reported = built.error();
    }
}

void refresh(kit::App& app, const std::vector<PhoneSnapshot>& snapshots, bool show_reconnect) {
    auto& tray = TRAY(app);
    if (!tray) return;
    if (tray->last && tray->last->first == snapshots && tray->last->second == show_reconnect)
        return;
    auto built = build_menu(snapshots, show_reconnect);
    tray->icon->set_menu(built.menu);
    tray->icon->set_title(live_count(snapshots));
    tray->actions = std::move(built.actions);
    tray->last.emplace(snapshots, show_reconnect);
}

BuiltMenu build_menu(const std::vector<PhoneSnapshot>& snapshots, bool show_reconnect) {
    BuiltMenu built;
    auto& menu = built.menu;
    for (const auto& phone : snapshots) add_phone(menu, built.actions, phone);
    if (snapshots.empty()) menu.item("No phone connected", false);
    menu.separator();
    if (show_reconnect) built.actions.emplace(menu.item("Reconnect Wi-Fi Phones"), ReconnectWifi{});
    built.actions.emplace(menu.item("Open Pocketglass"), OpenWindow{});
    menu.separator();
    built.actions.emplace(menu.item("Quit Pocketglass"), QuitApp{});
    return built;
}

kit::RgbaImage tray_icon() {
    kit::RgbaImage image{.width = icon_side,
                         .height = icon_side,
                         .pixels = std::vector<std::uint8_t>(icon_side * icon_side * 4, 0)};
    for (int y = 0; y < icon_side; ++y) {
        for (int x = 0; x < icon_side; ++x) {
            float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            // The 1.6 px band just inside a rounded rectangle (4.5..13.5 × 1..17, radius 2.2).
            float dx = px - std::clamp(px, 6.7f, 11.3f), dy = py - std::clamp(py, 3.2f, 14.8f);
            float d = std::hypot(dx, dy) - 2.2f;
            bool outline = d >= -1.6f && d <= 0.0f;
            bool home_dot = std::hypot(px - 9.0f, py - 14.2f) <= 1.0f;
            if (outline || home_dot)
                image.pixels[static_cast<std::size_t>(y * icon_side + x) * 4 + 3] = 255;
        }
    }
    return image;
}

std::expected<Tray, std::string> build_tray() {
    auto icon = kit::TrayIcon::create(
        {.icon = tray_icon(), .icon_is_template = true, .tooltip = "Pocketglass"});
    if (!icon) return std::unexpected(icon.error());
    return Tray{.icon = std::move(*icon)};
}

void handle_menu_events(kit::App& app) {
    auto& tray = TRAY(app);
    while (tray) {
        auto click = tray->icon->next_click();
        if (!click) return;
        auto action = tray->actions.find(*click);
        if (action == tray->actions.end()) continue;
        // A copy: the action may rebuild the menu (and its map) or remove the item.
        run_action(Action(action->second), app);
    }
}

void run_action(const Action& action, kit::App& app) {
    auto* main = app.try_global<MainApp>();
    std::shared_ptr<Pocketglass> view = main ? main->view : nullptr;
    if (const auto* start = std::get_if<Start>(&action)) {
        if (!view) return;
        view->selected = start->serial;
        view->status.reset();
        view->set_page(session_page(start->mode));
        view->start_for(start->serial, start->mode);
        view->notify();
    } else if (const auto* stop = std::get_if<Stop>(&action)) {
        if (!view) return;
        view->stop(stop->serial);
        view->notify();
    } else if (std::holds_alternative<ReconnectWifi>(action)) {
        if (view) view->reconnect_now();
    } else if (std::holds_alternative<OpenWindow>(action)) {
        shell::ensure_main_window(app);
    } else {
        app.quit();
    }
}

}  // namespace menubar::imp

bool menubar::item_exists(kit::App& app) { return imp::TRAY(app).has_value(); }
