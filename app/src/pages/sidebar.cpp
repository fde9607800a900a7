// The sidebar: brand, the two navigation groups with their live dots, and the phone list with
// its refresh button. The handlers select a phone, change page or force a listing.
#include <algorithm>
#include <array>

#include "app.hpp"
#include "strings.hpp"
#include "ui.hpp"

namespace {

struct NavEntry {
    Page page;
    const char* id;
    const char* label;
    const char* icon;
};

// The sidebar walks this array, so its order is the order of the items in both navigation groups.
constexpr std::array<NavEntry, 8> nav_entries{{
    {Page::Mirror, "nav-mirror", "Mirror", "smartphone"},
    {Page::Creator, "nav-creator", "Creator", "pointer"},
    {Page::Camera, "nav-camera", "Camera", "camera"},
    {Page::Desktop, "nav-desktop", "Desktop", "monitor"},
    {Page::Game, "nav-game", "Game", "gamepad-2"},
    {Page::Wifi, "nav-wifi", "Wi-Fi", "wifi"},
    {Page::Doctor, "nav-doctor", "Doctor", "stethoscope"},
    {Page::Settings, "nav-settings", "Settings", "settings"},
}};

// Finds the entry whose page field matches; every Page in the table has exactly one row.
const NavEntry& entry_of(Page page) {
    return *std::ranges::find(nav_entries, page, &NavEntry::page);
}

// Whether a running session uses `mode`. The render never waits: a session-manager lock that is
// busy (a launch holds it while the engine starts) or poisoned skips that serial for this frame;
// `busy` is set for the first, whose next frame may find it free.
bool mode_is_live(const std::vector<std::string>& running, SessionLock& sessions, Mode mode,
                  bool& busy) {
    for (const auto& serial : running) {
        std::optional<LaunchConfig> config;
        // The lock is tried once for each serial, so a busy moment skips only that serial. A
        // poisoned lock leaves busy unchanged.
        auto guard = sessions.try_lock();
        if (guard) config = (*guard)->config_for(serial);
        else busy |= guard.error() == LockFailure::Busy;
        // Returns at the first session found in this mode; serials whose config could not be read
        // never count as live.
        if (config && config->mode == mode) return true;
    }
    return false;
}

// The chip of a phone row: the first rule that holds.
std::pair<std::string, kit::Hsla> row_chip(const DeviceInfo& device, bool live) {
    // Example: a live phone shows "Live"; a ready wireless phone shows "Wi-Fi"; a phone that is
    // not ready shows its raw state string in the warning colour.
    if (live) return {"Live", ui::colors::good()};
    if (device.ready()) return {device.wireless ? "Wi-Fi" : "USB", ui::colors::accent()};
    return {device.state, ui::colors::warning()};
}

// Puts a muted group title over the entries as they are given, with no sorting.
kit::Element nav_group(const char* title, std::vector<kit::Element> entries) {
    return kit::div()
        .flex_col()
        .gap(kit::px(2))
        .child(kit::div().px(kit::rem(0.75)).pb(kit::rem(0.25)).child(ui::muted(title)))
        .children(std::move(entries));
}

kit::Element brand() {
    return kit::div()
        .flex_row()
        .items_center()
        .gap(kit::px(10))
        .px(kit::rem(0.5))
        .child(ui::icon_tile("monitor-smartphone", 30))
        .child(kit::div()
                   .flex_col()
                   .child(kit::div()
                              .text_size(kit::rem(1))
                              .font_weight(700)
                              .text_color(ui::colors::main_text())
                              .child(kit::text("Pocketglass")))
                   .child(ui::muted("Version " POCKETGLASS_VERSION)));
}

}  // namespace

kit::Element Pocketglass::nav_item(Page entry_page, kit::App&) {
    const NavEntry& entry = entry_of(entry_page);
    // The item for the current page gets the accent tint and a heavier label; the others get the
    // secondary colour and a hover style instead.
    bool current = page == entry_page;
    auto item = kit::div()
                    .id(entry.id)
                    .flex_row()
                    .w_full()
                    .items_center()
                    .gap(kit::px(10))
                    .py(kit::px(7))
                    .px(kit::rem(0.75))
                    .rounded(kit::px(9))
                    .cursor_pointer()
                    .text_size(kit::rem(0.875))
                    .on_click(listener(
                        [entry_page](Pocketglass& view, kit::App&) { view.set_page(entry_page); }));
    if (current)
        item.bg(kit::hsla(237.6f / 360, 0.85f, 0.66f, 0.16f)).text_color(ui::colors::main_text());
    else item.text_color(ui::colors::secondary_text()).hover(ui::nav_item_hover());
    item.child(kit::icon(entry.icon)
                   .size(kit::px(16))
                   .text_color(current ? ui::colors::accent() : ui::colors::muted_text()))
        .child(kit::div().flex_1().font_weight(current ? 600 : 400).child(kit::text(entry.label)));
    // Only pages with a mode can show the live dot. left_out_ gathers the busy flag across all
    // items drawn this frame.
    auto mode = page_mode(entry_page);
    if (mode && mode_is_live(running, *sessions, *mode, left_out_)) {
        item.child(kit::div()
                       .w(kit::px(7))
                       .h(kit::px(7))
                       .flex_shrink_0()
                       .rounded_full()
                       .bg(ui::colors::good()));
    }
    return item;
}

kit::Element Pocketglass::device_row(const DeviceInfo& device) {
    bool is_selected = selected == device.serial;
    bool live = std::ranges::find(running, device.serial) != running.end();
    auto row = kit::div()
                   .id("dev-" + device.serial)
                   .flex_row()
                   .w_full()
                   .items_center()
                   .py(kit::px(7))
                   .px(kit::rem(0.5))
                   .gap(kit::rem(0.5))
                   .rounded(kit::px(9))
                   .border_1()
                   .cursor_pointer()
                   .on_click(listener([serial = device.serial](Pocketglass& view, kit::App&) {
                       // Selecting a phone clears the status, so a message about the previous
                       // phone does not show under the new one.
                       view.selected = serial;
                       view.status.reset();
                   }));
    if (is_selected) row.bg(ui::colors::white_at(0.07f)).border_color(ui::colors::white_at(0.08f));
    else row.border_color(kit::transparent_black()).hover(ui::phone_row_hover());

    // Example: a ready USB phone that is not running gets a "USB" chip in the accent colour.
    auto [chip_label, chip_color] = row_chip(device, live);
    return std::move(row)
        .child(kit::icon(device.wireless ? "wifi" : "usb")
                   .size(kit::px(14))
                   .text_color(ui::colors::muted_text()))
        .child(kit::div()
                   .flex_1()
                   .min_w(kit::px(0))
                   .truncate()
                   .text_size(kit::rem(0.875))
                   .text_color(ui::colors::main_text())
                   .child(kit::text(device.display_name())))
        .child(ui::chip(std::nullopt, chip_label, chip_color));
}

kit::Element Pocketglass::sidebar(kit::App& cx) {
    std::vector<kit::Element> sessions_group, connect_group;
    // Entries whose page has a mode go under SESSIONS and the rest under CONNECT, each keeping the
    // table order.
    for (const auto& entry : nav_entries)
        (page_mode(entry.page) ? sessions_group : connect_group)
            .push_back(nav_item(entry.page, cx));

    // The list scrolls when a small window has no room for every phone.
    auto list = kit::div()
                    .id("phones")
                    .flex_col()
                    .gap(kit::rem(0.25))
                    .min_h(kit::px(0))
                    .overflow_y_scroll();
    if (devices.empty()) {
        // An error from the device listing replaces the default hint, and the heading then reads
        // "Tools missing" instead of "No phone yet".
        std::string why = device_error.value_or("Plug in with USB, or connect on the Wi-Fi page.");
        // The Doctor page does not send the user to itself.
        if (page == Page::Doctor && adb_missing())
            why = strings::adb_error_in_doctor(AdbError::AdbMissing{});
        list.child(kit::div()
                       .flex_col()
                       .p(kit::rem(0.5))
                       .gap(kit::rem(0.25))
                       .child(ui::secondary(device_error ? "Tools missing" : "No phone yet"))
                       .child(ui::muted(why)));
    }
    // The rows follow the order of devices; when devices is empty only the hint above is drawn.
    for (const auto& device : devices) list.child(device_row(device));

    auto phones = kit::div()
                      .flex_col()
                      .min_h(kit::px(0))
                      .gap(kit::rem(0.5))
                      .child(kit::div()
                                 .flex_row()
                                 .items_center()
                                 .justify_between()
                                 .px(kit::rem(0.5))
                                 .child(ui::muted("PHONES"))
                                 .child(ui::icon_button("refresh", "refresh-cw",
                                                        listener([](Pocketglass& view, kit::App&) {
                                                            // The refresh button only clears last_refresh;
                                                            // nothing is listed directly from this handler.
                                                            view.last_refresh.reset();
                                                        }))))
                      .child(std::move(list));

    return kit::div()
        .flex_col()
        .w(kit::px(236))
        .flex_shrink_0()
        .h_full()
        .p(kit::rem(0.75))
        .gap(kit::rem(1))
        .bg(kit::hsla(237.6f / 360, 0.30f, 0.06f, 0.55f))
        .border_r(kit::px(1))
        .border_color(ui::colors::white_at(0.08f))
        .child(brand())
        .child(nav_group("SESSIONS", std::move(sessions_group)))
        .child(nav_group("CONNECT", std::move(connect_group)))
        .child(kit::div().flex_grow(1).flex_shrink(1).flex_basis(kit::px(0)))
        .child(std::move(phones));
}
