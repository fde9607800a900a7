// The Wi-Fi page's cards below the pair card: discovered phones, connect by address, move a USB
// phone, phones on Wi-Fi, and the remembered phones with the automatic-reconnect switch.
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app.hpp"
#include "components.hpp"
#include "pages.hpp"
#include "prefs.hpp"
#include "text.hpp"
#include "text_input.hpp"
#include "ui.hpp"
#include "wireless.hpp"

namespace {

using Serials = std::unordered_set<std::string>;

// Duplicate serials collapse into one entry; the set only serves membership tests below.
Serials listed_serials(const std::vector<DeviceInfo>& devices) {
    Serials serials;
    for (const auto& d : devices) serials.insert(d.serial);
    return serials;
}

// A service is connected when adb lists its address, or a serial that starts with its instance
// name (adb names phones paired over wireless debugging that way).
bool service_connected(const MdnsService& service, const Serials& listed) {
    // An exact address match is checked first; only then is every listed serial scanned for a
    // prefix. For example, name "phone1" matches a listed serial "phone1-x" even when the address
    // is not listed.
    if (listed.contains(service.address)) return true;
    for (const auto& serial : listed)
        if (serial.starts_with(service.name)) return true;
    return false;
}

kit::Element connected_chip() {
    return ui::chip(kit::Icon("wifi"), "Connected", ui::colors::good());
}

// A row's control that starts a Wi-Fi job: enabled while none runs, and the one that started the
// running job says so.
kit::Element job_button(const Pocketglass& view, std::string id, const char* icon,
                        const char* label, const char* busy_label, kit::ClickHandler click) {
    // With a job running, every job button is disabled, but only the one whose id equals
    // `wifi_control` reads its busy label; e.g. while "tcp-A" runs, that row says "Switching to
    // Wi-Fi…" and the others keep their normal labels.
    const char* shown = view.wifi_task && view.wifi_control == id ? busy_label : label;
    return ui::ghost_button(std::move(id), kit::Icon(icon), shown, !view.wifi_task,
                            std::move(click));
}

// The card's rows, or the muted text when there are none.
kit::Element with_rows(kit::Element card, std::vector<kit::Element> rows, std::string_view empty) {
    // The card itself is passed in, so callers build the title and this adds either the text for
    // an empty card or the rows in a column.
    if (rows.empty()) return std::move(card).child(ui::muted(empty));
    return std::move(card).child(
        kit::div().flex_col().gap(kit::rem(0.5)).children(std::move(rows)));
}

}  // namespace

// One row per discovered service; a service already matched by a listed serial or address shows
// the Connected chip instead of a button.
kit::Element Pocketglass::discovered_card() {
    Serials listed = listed_serials(devices);
    std::vector<kit::Element> rows;
    for (const auto& service : discovered) {
        // The id ties this row's button to the job it starts, through `wifi_control`, and is
        // unique per address.
        std::string id = "mdns-" + service.address;
        auto connect = listener([address = service.address, id](Pocketglass& view, kit::App&) {
            view.start_wifi(tasks::spawn([address] { return jobs::connect_discovered(address); }),
                            id);
        });
        auto control = service_connected(service, listed)
                           ? connected_chip()
                           : job_button(*this, id, "plug", "Connect", "Connecting…", connect);
        // The title shows only the host, while the subtitle keeps the full address with its port.
        rows.push_back(ui::setting_row(fmt::format("Android phone at {}", service.host()),
                                       service.address, std::move(control)));
    }
    return with_rows(ui::card().child(ui::card_title("search", "Found on your network")),
                     std::move(rows), "Looking for phones with Wireless debugging turned on…");
}

// The input is created once and kept, so the typed address survives redraws.
kit::Element Pocketglass::address_card() {
    if (!connect_input) connect_input = kit::TextInput::create("192.168.1.42:37123");
    bool busy = wifi_task.has_value();
    // A malformed address only sets the status message; no job starts and `wifi_task` is left
    // untouched.
    auto connect = listener([input = connect_input](Pocketglass& view, kit::App&) {
        std::string address(text::trim(input->text()));
        if (!wireless::normalize_address(address)) {
            view.set_status(false, "Enter an address like 192.168.1.42:37123.");
            return;
        }
        // The job normalizes again; it gets the text as typed.
        view.start_wifi(tasks::spawn([address, can_pair = !view.adb_cannot_pair()] {
                            return jobs::connect_address(address, can_pair);
                        }),
                        "connect");
    });
    return ui::card()
        .child(ui::card_title("link", "Connect with IP address and port"))
        .child(ui::muted(
            "For a phone already paired with this computer: use the IP address & Port at the "
            "top of the Wireless debugging screen (not the pairing port). For Android 10 and "
            "older, use \"Switch to Wi-Fi\" below first, then the phone's IP."))
        .child(
            kit::div()
                .flex_row()
                .items_center()
                .gap(kit::rem(0.5))
                .child(kit::div().flex_1().min_w(kit::px(0)).child(kit::text_input(connect_input)))
                .child(ui::ghost_button("connect", kit::Icon("plug"),
                                        busy ? "Connecting…" : "Connect", !busy, connect)));
}

// Only phones that are ready and not already wireless get a row; others are skipped without a
// placeholder.
kit::Element Pocketglass::usb_card() {
    std::vector<kit::Element> rows;
    for (const auto& phone : devices) {
        if (!phone.ready() || phone.wireless) continue;
        std::string id = "tcp-" + phone.serial;
        auto move = listener(
            [serial = phone.serial, name = phone.display_name(), id](Pocketglass& view, kit::App&) {
                view.start_wifi(
                    tasks::spawn([serial, name] { return jobs::move_to_wifi(serial, name); }), id);
            });
        rows.push_back(ui::setting_row(
            phone.display_name(), "Same Wi-Fi network as this computer.",
            job_button(*this, id, "wifi", "Switch to Wi-Fi", "Switching to Wi-Fi…", move)));
    }
    return with_rows(
        ui::card().child(ui::card_title("usb", "Move a USB phone to Wi-Fi")), std::move(rows),
        "Plug a phone in with USB to move it to Wi-Fi. Works on every Android version.");
}

// Every wireless device gets a row, ready or not, with its serial as the subtitle.
kit::Element Pocketglass::wifi_phones_card() {
    std::vector<kit::Element> rows;
    for (const auto& phone : devices) {
        if (!phone.wireless) continue;
        std::string id = "disc-" + phone.serial;
        auto disconnect = listener([serial = phone.serial, id](Pocketglass& view, kit::App&) {
            // Automatic reconnects leave it alone from now on, even if this disconnect fails.
            view.disconnected.insert(serial);
            view.start_wifi(tasks::spawn([serial] { return jobs::disconnect(serial); }), id);
        });
        rows.push_back(ui::setting_row(
            phone.display_name(), phone.serial,
            job_button(*this, id, "close", "Disconnect", "Disconnecting…", disconnect)));
    }
    return with_rows(ui::card().child(ui::card_title("wifi", "Phones on Wi-Fi")), std::move(rows),
                     "No phones on Wi-Fi yet.");
}

// The rows follow the order of `remembered.wifi`; the reconnect switch is added below them even
// when the list is empty.
kit::Element Pocketglass::remembered_card(kit::App& cx) {
    Serials listed = listed_serials(devices);
    std::vector<kit::Element> rows;
    for (const auto& phone : remembered.wifi) {
        std::string id = "rc-" + phone.address;
        // The whole remembered entry is copied into the handler, so forgetting it later does not
        // affect a connect already clicked.
        auto connect = listener([phone, id](Pocketglass& view, kit::App&) {
            view.start_wifi(tasks::spawn([phone] {
                                return jobs::connect_remembered(phone.address, phone.name);
                            }),
                            id);
        });
        // Forgetting starts no job, so it stays available while one runs.
        auto forget = listener([address = phone.address](Pocketglass& view, kit::App&) {
            // The entry leaves the in-memory list first, then the list is saved, so the row
            // disappears on the next render.
            view.remembered.forget_wifi(address);
            view.save_remembered();
        });
        auto controls =
            kit::div()
                .flex_row()
                .items_center()
                .gap(kit::rem(0.25))
                .child(listed.contains(phone.address)
                           ? connected_chip()
                           : job_button(*this, id, "plug", "Connect", "Connecting…", connect))
                .child(ui::icon_button("rf-" + phone.address, kit::Icon("close"), forget));
        rows.push_back(ui::setting_row(phone.display_name(), phone.address, std::move(controls)));
    }
    // The preference changes even when the save fails; the save result goes to tell_save under the
    // Settings file.
    auto auto_connect = listener<bool>([](Pocketglass& view, bool on, kit::App& app) {
        view.tell_save(SavedFile::Settings,
                       prefs::update_prefs(app, [on](Prefs& p) { p.auto_connect = on; }));
        // Only switching on triggers an immediate reconnect; switching off starts nothing.
        if (on) view.reconnect_now();
    });
    // A 1 px divider separates the rows from the switch, which shows the current preference read
    // at render time.
    return with_rows(ui::card().child(ui::card_title("bookmark", "Remembered phones")),
                     std::move(rows), "Phones you connect over Wi-Fi are remembered here.")
        .child(kit::div().w_full().h(kit::px(1)).bg(ui::colors::white_at(0.08f)))
        .child(ui::setting_row(
            app::h_flex_label("Reconnect automatically"),
            "Remembered phones reconnect when Pocketglass opens and whenever they "
            "come back on the network.",
            kit::switch_control("sw-autoconnect", prefs::current(cx).auto_connect, auto_connect)));
}
