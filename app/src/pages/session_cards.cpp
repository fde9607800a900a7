// The last cards of a mode page: Recording, "Keyboard, mouse & games", Auto-connect (the phone's
// auto-start choice in the remembered phones) and the session log, opened and closed by a click.
#include <algorithm>
#include <string>

#include "mode_cards.hpp"

namespace mode_cards {

namespace {

// The session log card shows the newest lines only: enough to follow a start, cheap to draw.
constexpr std::size_t log_lines_shown = 80;

// Gives five choices: 0 shown as "Off", then 5, 15, 30 and 60 shown as "5 min" and so on.
Options<std::uint32_t> time_limits() {
    Options<std::uint32_t> options{{0, "Off"}};
    for (std::uint32_t minutes : {5, 15, 30, 60})
        options.emplace_back(minutes, std::to_string(minutes) + " min");
    return options;
}

// When another mode already auto-starts for this phone, the help names that mode and warns that
// turning this on replaces it. Otherwise it says what turning it on will do for this phone and
// mode.
std::string auto_start_help(const DeviceInfo& phone, Mode mode, std::optional<Mode> current) {
    if (current && *current != mode)
        return "Now set to start " + std::string(mode_label(*current)) +
               " for this phone; turning this on replaces it.";
    return "When " + phone.display_name() + " connects by USB or Wi-Fi, " +
           std::string(mode_label(mode)) + " starts by itself.";
}

}  // namespace

kit::Element recording(const CardContext& c) {
    // The function statics are built on the first call and shared by every later render.
    static const Options<RecordFormat> formats{{RecordFormat::Mp4, "MP4"},
                                               {RecordFormat::Mkv, "MKV"}};
    static const Options<std::uint32_t> limits = time_limits();
    auto card = ui::card().child(ui::card_title("video", "Recording"));
    // The otg note takes precedence: with otg on it shows even when record is also on, and the
    // record note shows only when otg is off.
    if (c.config.otg)
        card.child(ui::muted("Recording is off while \"Keyboard & mouse only\" is on."));
    else if (!c.config.record)
        card.child(ui::muted("These apply when \"Record to a video file\" is on in Options."));
    return std::move(card)
        .child(choice_row<RecordFormat>(
            c, c.mode, "Format",
            "MKV keeps the video playable even if the cable is pulled mid-recording.", "rec-format",
            formats, c.config.record_format,
            [](LaunchConfig& config, RecordFormat v) { config.record_format = v; }))
        .child(choice_row<std::uint32_t>(
            c, c.mode, "Stop after", "The session ends on its own, so you can walk away.",
            "rec-limit", limits, c.config.time_limit_minutes.value_or(0),
            [](LaunchConfig& config, std::uint32_t minutes) {
                // A choice of 0 is stored as no limit, and the row reads value_or(0), so "Off"
                // round-trips. Example: picking 15 stores 15; picking Off stores nullopt.
                config.time_limit_minutes = minutes ? std::optional(minutes) : std::nullopt;
            }))
        .child(switch_row(c, c.mode, "Record without a window",
                          "Only the file is made; stop it here or let the timer end it.",
                          "sw-rec-only", &LaunchConfig::record_without_window));
}

kit::Element input(const CardContext& c) {
    static const Options<InputMode> modes{{InputMode::Standard, "Standard"},
                                          {InputMode::Physical, "Physical"}};
    auto card = ui::card()
                    .child(ui::card_title("keyboard", "Keyboard, mouse & games"))
                    .child(choice_row<InputMode>(
                        c, c.mode, "Keyboard and mouse",
                        "Physical acts like a real keyboard and mouse: every key works and "
                        "games see a real mouse.",
                        "input", modes, c.config.input_mode,
                        [](LaunchConfig& config, InputMode v) { config.input_mode = v; }))
                    .child(switch_row(c, c.mode, "Game controllers",
                                      "Controllers plugged into this computer work on the phone.",
                                      "sw-gamepad", &LaunchConfig::gamepad));
    // Only Mirror and Creator offer the otg switch. On Wi-Fi its help only says a cable is needed.
    if (c.mode == Mode::Mirror || c.mode == Mode::Creator) {
        // It stays usable on Wi-Fi: start_for refuses such a start with its own message.
        card.child(switch_row(c, c.mode, "Keyboard & mouse only",
                              c.phone.wireless
                                  ? "Needs a USB cable."
                                  : "Type and click on the phone with no mirror window, like a "
                                    "plugged-in keyboard.",
                              "sw-otg", &LaunchConfig::otg));
    }
    // The layout hint shows whenever input goes through as a physical keyboard, either by Physical
    // mode or by otg.
    if (c.config.input_mode == InputMode::Physical || c.config.otg) {
        card.child(ui::muted(
            "First time only: pick your keyboard layout on the phone in Settings → System → "
            "Languages & input → Physical keyboard."));
    }
    return card;
}

kit::Element auto_connect(const CardContext& c) {
    // current is the single mode this phone auto-starts, if any; the switch is on only when it
    // equals this page's mode.
    std::optional<Mode> current = c.view.remembered.auto_start_for(c.phone.serial);
    auto on_change = c.view.listener<bool>(
        [serial = c.phone.serial, mode = c.mode](Pocketglass& view, bool on, kit::App&) {
            // Turning on stores this mode in place of any other. Turning off clears the phone's
            // auto-start whichever mode it held, and the change is saved at once.
            view.remembered.set_auto_start(serial, on ? std::optional(mode) : std::nullopt);
            view.save_remembered();
        });
    return ui::card()
        .child(ui::card_title("zap", "Auto-connect"))
        .child(ui::setting_row(
            "Start " + std::string(mode_label(c.mode)) + " when this phone connects",
            auto_start_help(c.phone, c.mode, current),
            kit::switch_control("sw-autostart", current == c.mode, std::move(on_change))));
}

kit::Element session_log(Pocketglass& view) {
    // The title counts every line in the log, while the body shows at most log_lines_shown of
    // them.
    std::vector<std::string> lines = view.log.lines();
    auto toggle =
        view.listener([](Pocketglass& root, kit::App&) { root.log_expanded = !root.log_expanded; });
    auto header =
        kit::div()
            .id("log-toggle")
            .flex_row()
            .items_center()
            .justify_between()
            .cursor_pointer()
            .on_click(std::move(toggle))
            .child(ui::card_title("terminal", "Session log (" + std::to_string(lines.size()) + ")"))
            .child(kit::icon(view.log_expanded ? "chevron-up" : "chevron-down")
                       .size(kit::px(14))
                       .text_color(ui::colors::muted_text()));
    auto card = ui::card().child(std::move(header));
    // When collapsed the card is only the clickable header; the lines are not built at all.
    if (!view.log_expanded) return card;
    auto shown = kit::div().flex_col().gap(kit::px(2));
    // Starting index: 200 lines start at 120 and show 80; 30 lines start at 0 and show all. The
    // min keeps the subtraction from wrapping when there are fewer lines than the cap, including
    // none.
    for (std::size_t i = lines.size() - std::min(lines.size(), log_lines_shown); i < lines.size();
         ++i) {
        shown.child(kit::div()
                        .text_size(kit::rem(0.75))
                        .text_color(ui::colors::secondary_text())
                        .child(kit::text(std::move(lines[i]))));
    }
    // It opens at the newest line and follows the lines as they arrive, unless scrolled up.
    return std::move(card).child(kit::div()
                                     .id("log-scroll")
                                     .max_h(kit::px(260))
                                     .overflow_y_scroll()
                                     .follow_end()
                                     .child(std::move(shown)));
}

}  // namespace mode_cards
