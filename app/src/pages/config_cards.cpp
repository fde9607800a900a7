// The first setting cards of a mode page: Smart profile (why these settings, and Reset), Camera
// and Desktop (on their own pages only), Quality and Options.
#include <array>
#include <span>
#include <string>
#include <tuple>

#include "mode_cards.hpp"

namespace mode_cards {

namespace {

using DisplaySize = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;  // width, height, dpi

// Builds the first setting cards of a mode page from a CardContext. The Smart profile card lists
// the reasons stored for the (phone serial, mode) recommendation and offers Reset. The Camera,
// Desktop, Quality and Options cards each turn fields of the LaunchConfig into segmented choices
// or switches through choice_row and switch_row, whose listeners call Pocketglass::edit for the
// given mode, so a click changes the configuration the view holds rather than the const reference
// the card read. Option lists that never change are function-local statics built on first use; the
// codec list and the Sound switch depend on the phone's DeviceProfile, looked up on every render.
const char* rationale_text(Rationale rationale) {
    switch (rationale) {
    case Rationale::WifiLighter: return "Wi-Fi: lighter settings keep the picture steady.";
    case Rationale::UsbFull: return "USB: full quality with the lowest delay.";
    case Rationale::TouchesShown: return "Touches are shown, ready for tutorials.";
    case Rationale::H265Available: return "H.265 is available, so recordings stay small.";
    case Rationale::CameraSafe: return "1080p at 30 fps works on almost every camera.";
    case Rationale::VirtualDesktop: return "Opens a separate Android desktop on a virtual display.";
    case Rationale::H264Compatible: return "H.264 for the widest compatibility and quick control.";
    case Rationale::GameFast:
        return "High frame rate and the fastest codec to decode, for the lowest delay.";
    case Rationale::GameInput:
        return "Keyboard, mouse and controllers act like real ones plugged into the phone.";
    case Rationale::AudioNeedsAndroid11: return "Sound needs Android 11 or newer, so it is off.";
    case Rationale::Learned: return "These settings worked on this phone before.";
    }
    // Reached only for a value outside the enumerators handled above, for example one cast from an
    // integer; the text is then empty.
    return "";
}

// The unit is appended with no space added, so it carries its own leading space: 30 with " fps"
// gives "30 fps".
Options<std::uint32_t> numbered(std::span<const std::uint32_t> values, const char* unit) {
    Options<std::uint32_t> options;
    for (auto value : values) options.emplace_back(value, std::to_string(value) + unit);
    return options;
}

// Sizes are the longest side (as the Resolution help says), so 1920 reads "1080p"; 0 reads "Full",
// and any other value shows as its bare number, e.g. 1024 gives "1024".
std::string size_label(std::uint32_t size) {
    switch (size) {
    case 0: return "Full";
    case 720: return "720p";
    case 1920: return "1080p";
    default: return std::to_string(size);
    }
}

// Null when the view has no profile for this serial; the Quality card then offers only H.264, and
// the Options card shows Sound anyway.
const DeviceProfile* profile_of(const CardContext& c) {
    auto found = c.view.profiles.find(c.phone.serial);
    return found == c.view.profiles.end() ? nullptr : &found->second;
}

}  // namespace

// With no recommendation for this (serial, mode) pair no card is drawn at all; with one but an
// empty rationale, the card has only its title and Reset.
std::optional<kit::Element> smart_profile(const CardContext& c) {
    auto found = c.view.recommendations.find({c.phone.serial, c.mode});
    if (found == c.view.recommendations.end()) return std::nullopt;
    // The mode is captured by value, and Reset acts on the root passed in at the click, not on the
    // view this render read.
    auto reset =
        c.view.listener([mode = c.mode](Pocketglass& root, kit::App&) { root.reset_smart(mode); });
    auto card = ui::card().child(kit::div()
                                     .flex_row()
                                     .items_center()
                                     .justify_between()
                                     .child(ui::card_title("sparkles", "Smart profile"))
                                     .child(ui::ghost_button("reset-smart", kit::Icon("rotate-cw"),
                                                             "Reset", true, std::move(reset))));
    const auto& rationale = found->second.rationale;
    if (rationale.empty()) return card;
    auto reasons = kit::div().flex_col().gap(kit::rem(0.25));
    // One row per reason, in the stored order: a check icon, then the reason's text.
    for (Rationale reason : rationale) {
        reasons.child(
            kit::div()
                .flex_row()
                .items_start()
                .gap(kit::rem(0.5))
                .child(kit::icon("check").size(kit::px(13)).text_color(ui::colors::good()))
                .child(ui::secondary(rationale_text(reason))));
    }
    return std::move(card).child(std::move(reasons));
}

kit::Element camera(const CardContext& c) {
    // Static, so built on the first call and shared by every later render.
    static const Options<CameraFacing> lenses{{CameraFacing::Back, "Back"},
                                              {CameraFacing::Front, "Front"},
                                              {CameraFacing::External, "External"}};
    // An unset lens shows as Back; the stored value stays unset until a choice is made.
    return ui::card()
        .child(ui::card_title("switch-camera", "Camera"))
        .child(choice_row<CameraFacing>(
            c, Mode::Camera, "Lens", "Which camera to stream.", "facing", lenses,
            c.config.camera_facing.value_or(CameraFacing::Back),
            [](LaunchConfig& config, CameraFacing v) { config.camera_facing = v; }))
        .child(switch_row(c, Mode::Camera, "Torch", "Turn on the flash light while streaming.",
                          "sw-torch", &LaunchConfig::camera_torch));
}

kit::Element desktop(const CardContext& c) {
    // Each size carries its dpi, so a choice sets width, height and dpi at once.
    static const Options<DisplaySize> sizes{{{1280, 720, 200}, "1280×720"},
                                            {{1920, 1080, 240}, "1920×1080"},
                                            {{2560, 1440, 320}, "2560×1440"}};
    // Unset fields fall back to 1920×1080 at 240 dpi, the middle choice; with only some fields set
    // the tuple can match no option, e.g. width 2560 and nothing else gives (2560, 1080, 240).
    DisplaySize shown{c.config.display_width.value_or(1920), c.config.display_height.value_or(1080),
                      c.config.display_dpi.value_or(240)};
    return ui::card()
        .child(ui::card_title("monitor", "Desktop"))
        .child(choice_row<DisplaySize>(c, Mode::Desktop, "Display size",
                                       "Size of the new Android desktop.", "dsize", sizes, shown,
                                       [](LaunchConfig& config, DisplaySize v) {
                                           // All three fields are written from the same choice, so
                                           // width, height and dpi always come from one entry of
                                           // the list.
                                           config.display_width = std::get<0>(v);
                                           config.display_height = std::get<1>(v);
                                           config.display_dpi = std::get<2>(v);
                                       }))
        .child(switch_row(c, Mode::Desktop, "Resizable window",
                          "Let the desktop follow the window size.", "sw-flex",
                          &LaunchConfig::flex_display))
        .child(ui::muted("Needs Android 10 or newer. Some phones need Developer options → "
                         "\"Force desktop mode\" first."));
}

kit::Element quality(const CardContext& c) {
    // Built once by an immediately called lambda; the labels come from size_label over
    // size_limits.
    static const Options<std::uint32_t> sizes = [] {
        Options<std::uint32_t> options;
        for (auto size : size_limits) options.emplace_back(size, size_label(size));
        return options;
    }();
    static const Options<std::uint32_t> frame_rates = numbered(frame_rate_limits, " fps");
    // The choices are in Mbps; numbered appends " Mbps", so 16 reads "16 Mbps".
    static constexpr std::array<std::uint32_t, 5> bit_rate_choices{4, 8, 16, 24, 40};
    static const Options<std::uint32_t> bit_rates = numbered(bit_rate_choices, " Mbps");
    const DeviceProfile* profile = profile_of(c);
    // H.264 is always offered; H.265 and AV1 only when the profile reports them, so without a
    // profile the list has just H.264.
    Options<Codec> codecs{{Codec::H264, "H.264"}};
    if (profile && profile->has_h265) codecs.emplace_back(Codec::H265, "H.265");
    if (profile && profile->has_av1) codecs.emplace_back(Codec::Av1, "AV1");

    auto card = ui::card().child(ui::card_title("activity", "Quality"));
    // Desktop mode sets its size in the Desktop card, so the size row is skipped there; the camera
    // calls it Camera size.
    if (c.mode != Mode::Desktop) {
        card.child(choice_row<std::uint32_t>(
            c, c.mode, c.mode == Mode::Camera ? "Camera size" : "Resolution",
            "Longest side. Lower is smoother on Wi-Fi.", "size", sizes, c.config.max_size,
            [](LaunchConfig& config, std::uint32_t v) { config.max_size = v; }));
    }
    return std::move(card)
        .child(choice_row<std::uint32_t>(
            c, c.mode, "Frame rate", "Higher feels smoother if the phone keeps up.", "fps",
            frame_rates, c.config.max_fps,
            [](LaunchConfig& config, std::uint32_t v) { config.max_fps = v; }))
        .child(choice_row<Codec>(
            c, c.mode, "Video codec", "Only codecs this phone can encode are shown.", "codec",
            codecs, c.config.codec, [](LaunchConfig& config, Codec v) { config.codec = v; }))
        .child(choice_row<std::uint32_t>(
            c, c.mode, "Bit rate", "More detail, more bandwidth.", "rate", bit_rates,
            c.config.video_bit_rate_mbps,
            [](LaunchConfig& config, std::uint32_t v) { config.video_bit_rate_mbps = v; }));
}

kit::Element options(const CardContext& c) {
    // A member pointer lets one switch_row call serve every boolean field; shown decides whether
    // the row is drawn.
    struct Row {
        const char* id;
        const char* label;
        const char* help;
        bool LaunchConfig::*field;
        bool shown;
    };
    const DeviceProfile* profile = profile_of(c);
    // The camera streams no phone screen, so the screen's own options do not apply there.
    bool screen = c.mode != Mode::Camera;
    const Row rows[] = {
        {"sw-audio", "Sound", "Play the phone's audio on this computer.", &LaunchConfig::audio,
         !profile || profile->audio_supported},
        {"sw-awake", "Keep the phone awake", "The screen will not lock while connected.",
         &LaunchConfig::stay_awake, screen},
        {"sw-off", "Turn the phone's screen off", "Save battery; you still see it here.",
         &LaunchConfig::turn_screen_off, screen},
        {"sw-touch", "Show touches", "Draw a dot where you tap.", &LaunchConfig::show_touches,
         screen},
        {"sw-clip", "Clipboard sync", "Copy on one side, paste on the other.",
         &LaunchConfig::clipboard_sync, screen},
        {"sw-rec", "Record to a video file", "Saved in your Videos folder under Pocketglass.",
         &LaunchConfig::record, true},
        {"sw-full", "Full screen", "Open the window full screen.", &LaunchConfig::fullscreen, true},
    };
    auto card = ui::card().child(ui::card_title("settings", "Options"));
    // Rows appear in the array's order, hidden ones skipped; Record and Full screen show in every
    // mode.
    for (const Row& row : rows)
        if (row.shown) card.child(switch_row(c, c.mode, row.label, row.help, row.id, row.field));
    return card;
}

}  // namespace mode_cards

// The App argument is not used; the listener captures mode and field by value and writes the new
// value through the member pointer inside edit, so it lands in the configuration of the phone
// selected at the click.
kit::Element Pocketglass::switch_(kit::ElementId id, Mode mode, bool on, bool LaunchConfig::*field,
                                  kit::App&) {
    auto on_change = listener<bool>([mode, field](Pocketglass& view, bool value, kit::App&) {
        view.edit(mode, [&](LaunchConfig& config) { config.*field = value; });
    });
    return kit::switch_control(std::move(id), on, std::move(on_change));
}
