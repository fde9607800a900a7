// The mode pages: one function for the five modes. Header, then either the empty state (no
// listed phone selected) or the phone card with Start or Stop, the status line, the setting
// cards when the phone has a configuration, and last the session log.
#include <algorithm>

#include "app.hpp"
#include "mode_cards.hpp"
#include "pages.hpp"
#include "paths.hpp"
#include "strings.hpp"
#include "text.hpp"
#include "ui.hpp"

namespace {

// The fields point at string literals from mode_texts, so they stay valid for the whole run.
struct ModeTexts {
    const char* title;
    const char* subtitle;
    const char* icon;
};

// Gives the header text and the phone-card icon for a mode.
ModeTexts mode_texts(Mode mode) {
    switch (mode) {
    case Mode::Mirror: return {"Mirror", "See and control your phone in a window.", "smartphone"};
    case Mode::Creator:
        return {"Creator", "Mirror with visible touches, for tutorials.", "smartphone"};
    case Mode::Camera: return {"Camera", "Use the phone's camera as a webcam view.", "camera"};
    case Mode::Desktop:
        return {"Desktop", "A separate Android desktop on a second display.", "monitor"};
    case Mode::Game:
        return {"Game",
                "Play phone games on your computer with a real keyboard, mouse and controller.",
                "gamepad-2"};
    }
    // Reached only for a value outside the five listed modes: empty texts and the phone icon.
    return {"", "", "smartphone"};
}

// Gives the label of the recommendation chip on the phone card; an unlisted kind gets an empty
// label.
const char* kind_title(ProfileKind kind) {
    switch (kind) {
    case ProfileKind::CreatorReady: return "Creator-ready profile";
    case ProfileKind::StableCamera: return "Stable camera profile";
    case ProfileKind::BalancedDesktop: return "Balanced desktop profile";
    case ProfileKind::BalancedWifi: return "Balanced Wi-Fi profile";
    case ProfileKind::FastUsb: return "Fast USB profile";
    case ProfileKind::GameReady: return "Game-ready profile";
    case ProfileKind::Learned: return "Tested on this phone";
    }
    return "";
}

// Gives the tinted background shared by the empty-state card and the phone card, running from the
// more opaque first stop to the fainter second.
kit::LinearGradient hero_gradient() {
    return kit::linear_gradient(120, kit::stop(kit::hsla(0.68f, 0.80f, 0.60f, 0.22f), 0),
                                kit::stop(kit::hsla(0.78f, 0.70f, 0.55f, 0.08f), 1));
}

struct EmptyStep {
    unsigned number;
    const char* title;
    const char* detail;
};

// The numbers are written out and passed to ui::step as they stand, so reordering the rows also
// means renumbering them.
constexpr EmptyStep empty_steps[] = {
    {1, "Turn on USB debugging",
     "Settings → About phone → tap Build number 7 times, then Developer options → USB debugging."},
    {2, "Plug in the cable", "Or pair over Wi-Fi from the Wi-Fi page."},
    {3, "Tap Allow on the phone",
     "Tick \"Always allow from this computer\" so you are not asked again."},
};

// Shown when no listed phone is selected: a heading, the adb alert when adb is missing, the three
// setup steps, and a button that switches the view to the Doctor page.
kit::Element empty_state(Pocketglass& view) {
    auto card =
        ui::card()
            .p(kit::rem(2))
            .gap(kit::rem(1.25))
            .bg(hero_gradient())
            .child(kit::div()
                       .flex_row()
                       .items_center()
                       .gap(kit::rem(1))
                       .child(ui::icon_tile("smartphone", 52))
                       .child(kit::div()
                                  .flex_col()
                                  .gap(kit::rem(0.25))
                                  .child(kit::div()
                                             .text_size(kit::rem(1.25))
                                             .font_weight(700)
                                             .child(kit::text("Connect your Android phone")))
                                  .child(ui::secondary(
                                      "Three steps, once. After that it just shows up here."))));
    // Without adb no step can work: said first, with what to install. The steps stay, as they
    // are still to do once adb is there.
    if (view.adb_missing())
        card.child(ui::alert_step(strings::adb_error_in_doctor(AdbError::AdbMissing{}),
                                  strings::missing_tool_advice(Tool::Adb, paths::runtime_dir()), 24)
                       .id("adb-missing"));
    // Steps go in array order, after the alert if there is one.
    for (const auto& step : empty_steps)
        card.child(ui::step(step.number, step.title, step.detail, 24));
    // The card is moved into the final child call, and the result is the finished element.
    return std::move(card).child(
        kit::div()
            .flex_row()
            .gap(kit::rem(0.5))
            .child(ui::ghost_button(
                "open-doctor", kit::Icon("stethoscope"), "Open Doctor", true,
                view.listener([](Pocketglass& root, kit::App&) { root.set_page(Page::Doctor); }))));
}

// "Samsung · Android 14 · 1080×2340" from the profile; otherwise what the phone's state means.
std::string phone_subtitle(const DeviceInfo& phone, const DeviceProfile* profile) {
    // With no profile yet, a phone in state "device" only waits for its details; any other state
    // is shown through the adb error text for that state.
    if (!profile) {
        if (phone.state == "device") return "Reading phone details…";
        return strings::adb_error(AdbError::BadState{phone.state});
    }
    // Worked example: release "14", width 1080, height 2340, brand "samsung" gives "Android 14",
    // then "Android 14 · 1080×2340", then "Samsung · Android 14 · 1080×2340". The size is added
    // only when both width and height are set, and the brand only when it is not empty.
    std::string subtitle = "Android " + profile->release;
    if (profile->width && profile->height)
        subtitle +=
            " · " + std::to_string(*profile->width) + "×" + std::to_string(*profile->height);
    if (!profile->brand.empty()) subtitle = text::upper_first(profile->brand) + " · " + subtitle;
    return subtitle;
}

// A live phone gets an enabled Stop tied to the serial captured at render time. Otherwise Start is
// disabled while a launch is running or while the phone has no profile, and Camera mode labels it
// "Open camera".
kit::Element session_button(Pocketglass& view, const DeviceInfo& phone, Mode mode, bool live,
                            bool has_profile) {
    if (live) {
        return ui::cta("stop", "circle-stop", "Stop", true, true,
                       view.listener([serial = phone.serial](Pocketglass& root, kit::App&) {
                           root.stop(serial);
                       }));
    }
    const char* label = view.launching         ? "Starting…"
                        : mode == Mode::Camera ? "Open camera"
                                               : "Start";
    return ui::cta("start", "play", label, !view.launching && has_profile, false,
                   view.listener([mode](Pocketglass& root, kit::App&) {
                       // The click reads root.selected when it happens, not when the button is
                       // drawn, so it starts whichever phone is selected then and does nothing if
                       // none is.
                       if (root.selected) root.start_for(*root.selected, mode);
                   }));
}

// Looks up three things by serial: the profile (null until read), whether the serial is in
// running, and the recommendation for this serial and mode pair.
kit::Element phone_card(Pocketglass& view, const DeviceInfo& phone, Mode mode) {
    auto found = view.profiles.find(phone.serial);
    const DeviceProfile* profile = found == view.profiles.end() ? nullptr : &found->second;
    bool live = std::ranges::find(view.running, phone.serial) != view.running.end();
    auto rec = view.recommendations.find({phone.serial, mode});

    auto chips = kit::div()
                     .flex_row()
                     .gap(kit::rem(0.5))
                     .pt(kit::rem(0.25))
                     .child(ui::chip(kit::Icon(phone.wireless ? "wifi" : "usb"),
                                     phone.wireless ? "Wi-Fi" : "USB", ui::colors::accent()));
    // The chips read left to right as transport, then "Live" if running, then the recommendation
    // kind if one exists for this mode.
    if (live) chips.child(ui::chip(kit::Icon("radio"), "Live", ui::colors::good()));
    if (rec != view.recommendations.end())
        chips.child(ui::chip(kit::Icon("sparkles"), kind_title(rec->second.kind),
                             ui::colors::secondary_text()));

    // min_w(0) lets this flex child shrink below its content width, so a long name truncates
    // instead of pushing the button out of the row.
    auto details =
        kit::div()
            .flex_col()
            .flex_1()
            .min_w(kit::px(0))
            .gap(kit::rem(0.25))
            .child(kit::div()
                       .text_size(kit::rem(1.25))
                       .font_weight(700)
                       .text_color(ui::colors::main_text())
                       .truncate()
                       .child(kit::text(profile ? profile->model : phone.display_name())))
            .child(ui::secondary(phone_subtitle(phone, profile)))
            .child(std::move(chips));
    return ui::card()
        .p(kit::rem(1.5))
        .bg(hero_gradient())
        .child(kit::div()
                   .flex_row()
                   .items_center()
                   .gap(kit::rem(1))
                   .child(ui::icon_tile(mode_texts(mode).icon, 56))
                   .child(std::move(details))
                   .child(session_button(view, phone, mode, live, profile != nullptr)));
}

// The card order is fixed. The smart profile comes first and only when smart_profile returns one.
// Camera and Desktop each add their own card, and Camera drops the input card. Example: Camera
// with a smart profile gives smart, camera, quality, options, recording and auto-connect, six
// cards.
std::vector<kit::Element> setting_cards(const mode_cards::CardContext& c) {
    std::vector<kit::Element> cards;
    if (auto smart = mode_cards::smart_profile(c)) cards.push_back(std::move(*smart));
    if (c.mode == Mode::Camera) cards.push_back(mode_cards::camera(c));
    if (c.mode == Mode::Desktop) cards.push_back(mode_cards::desktop(c));
    cards.push_back(mode_cards::quality(c));
    cards.push_back(mode_cards::options(c));
    cards.push_back(mode_cards::recording(c));
    if (c.mode != Mode::Camera) cards.push_back(mode_cards::input(c));
    cards.push_back(mode_cards::auto_connect(c));
    return cards;
}

}  // namespace

kit::Element Pocketglass::session_page(Mode mode, kit::Window&, kit::App& cx) {
    ModeTexts texts = mode_texts(mode);
    auto header = app::page_header(texts.title, texts.subtitle);
    // listed is null both when nothing is selected and when the selected serial is no longer in
    // devices, so an unplugged phone falls back to the empty state.
    const DeviceInfo* listed = selected ? find_phone(devices, *selected) : nullptr;
    if (!listed) {
        return kit::div()
            .flex_col()
            .gap(kit::rem(1.25))
            .child(std::move(header))
            .child(empty_state(*this));
    }
    // A copy of the listed entry, used for the rest of this render.
    DeviceInfo phone = *listed;
    // First, so that a recommendation made by this render already shows on the phone card.
    auto config = config_for(phone.serial, mode);
    auto column = kit::div()
                      .flex_col()
                      .gap(kit::rem(1))
                      .child(std::move(header))
                      .child(phone_card(*this, phone, mode));
    // The status line goes between the phone card and the settings, so a start or stop result
    // shows next to the button that caused it.
    if (auto line = status_line()) column.child(std::move(*line));
    // With no configuration the page shows only the header, the phone card, the status and the
    // log.
    if (config) column.children(setting_cards({*this, phone, mode, *config, cx}));
    // The session log is always last, whether or not setting cards were added.
    return std::move(column).child(mode_cards::session_log(*this));
}
