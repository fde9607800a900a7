// The first setting cards of a mode page: Smart profile (why these settings, and Reset), Camera
// and Desktop (on their own pages only), Quality and Options.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "mode_cards.hpp"
#include "ui.hpp"

namespace mode_cards {

namespace {

template <class T>
using Options = std::vector<std::pair<T, std::string>>;
using DisplaySize = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;  // width, height, dpi

const char* rationale_text(Rationale rationale) {
    switch (rationale) {
    case Rationale::WifiLighter: return "Wi-Fi: lighter settings keep the picture steady.";
    case Rationale::UsbFull: return "USB: full quality with the lowest delay.";
    case Rationale::TouchesShown: return "Touches are shown, ready for tutorials.";
    case Rationale::H265Available: return "H.265 is available, so recordings stay small.";
    case Rationale::CameraSafe: return "1080p at 30 fps works on almost every camera.";
    case Rationale::VirtualDesktop: return "Opens a separate Android desktop on a virtual display.";
    case Rationale::H264Compatible: return "H.264 for the widest compatibility and quick control.";
    case Rationale::GameFast: return "High frame rate and the fastest codec to decode, for the lowest delay.";
    case Rationale::GameInput: return "Keyboard, mouse and controllers act like real ones plugged into the phone.";
    case Rationale::AudioNeedsAndroid11: return "Sound needs Android 11 or newer, so it is off.";
    case Rationale::Learned: return "These settings worked on this phone before.";
    }
    return "";
}

Options<std::uint32_t> numbered(std::initializer_list<std::uint32_t> values, const char* unit) {
    Options<std::uint32_t> options;
    for (auto value : values) options.emplace_back(value, std::to_string(value) + unit);
    return options;
}

const DeviceProfile* profile_of(const CardContext& c) {
    auto found = c.view.profiles.find(c.phone.serial);
    return found == c.view.profiles.end() ? nullptr : &found->second;
}

// A switch row bound to one boolean of the configuration.
kit::Element switch_row(const CardContext& c, const char* id, const char* label, const char* help,
                        bool LaunchConfig::*field) {
    return ui::setting_row(label, help, c.view.switch_(id, c.mode, c.config.*field, field, c.cx));
}

}  // namespace

std::optional<kit::Element> smart_profile(const CardContext& c) {
    auto found = c.view.recommendations.find({c.phone.serial, c.mode});
    if (found == c.view.recommendations.end()) return std::nullopt;
    auto card = ui::card().child(
        kit::div().flex_row().items_center().justify_between()
            .child(ui::card_title("sparkles", "Smart profile"))
            .child(ui::ghost_button("reset-smart", kit::Icon("rotate-cw"), "Reset", true,
                                    c.view.listener([mode = c.mode](Pocketglass& root, kit::App&) {
                                        root.reset_smart(mode);
                                    }))));
    const auto& rationale = found->second.rationale;
    if (rationale.empty()) return card;
    auto reasons = kit::div().flex_col().gap(kit::rem(0.25));
    for (Rationale reason : rationale) {
        reasons.child(kit::div().flex_row().items_start().gap(kit::rem(0.5))
                          .child(kit::icon("check").size(kit::px(13)).text_color(kit::rgb(0x4ade80)))
                          .child(ui::secondary(rationale_text(reason))));
    }
    return std::move(card).child(std::move(reasons));
}

kit::Element camera(const CardContext& c) {
    static const Options<CameraFacing> lenses{
        {CameraFacing::Back, "Back"}, {CameraFacing::Front, "Front"}, {CameraFacing::External, "External"}};
    return ui::card()
        .child(ui::card_title("switch-camera", "Camera"))
        .child(ui::setting_row("Lens", "Which camera to stream.",
                               ui::segmented<CameraFacing>(
                                   "facing", lenses, c.config.camera_facing.value_or(CameraFacing::Back),
                                   edit_choice<CameraFacing>(c.view, Mode::Camera, [](LaunchConfig& config, CameraFacing v) {
                                       config.camera_facing = v;
                                   }))))
        .child(ui::setting_row("Torch", "Turn on the flash light while streaming.",
                               c.view.switch_("sw-torch", Mode::Camera, c.config.camera_torch,
                                              &LaunchConfig::camera_torch, c.cx)));
}

kit::Element desktop(const CardContext& c) {
    static const Options<DisplaySize> sizes{{{1280, 720, 200}, "1280×720"},
                                            {{1920, 1080, 240}, "1920×1080"},
                                            {{2560, 1440, 320}, "2560×1440"}};
    DisplaySize shown{c.config.display_width.value_or(1920), c.config.display_height.value_or(1080),
                      c.config.display_dpi.value_or(240)};
    return ui::card()
        .child(ui::card_title("monitor", "Desktop"))
        .child(ui::setting_row("Display size", "Size of the new Android desktop.",
                               ui::segmented<DisplaySize>(
                                   "dsize", sizes, shown,
                                   edit_choice<DisplaySize>(c.view, Mode::Desktop, [](LaunchConfig& config, DisplaySize v) {
                                       std::tie(config.display_width, config.display_height, config.display_dpi) =
                                           std::tuple(std::get<0>(v), std::get<1>(v), std::get<2>(v));
                                   }))))
        .child(ui::setting_row("Resizable window", "Let the desktop follow the window size.",
                               c.view.switch_("sw-flex", Mode::Desktop, c.config.flex_display,
                                              &LaunchConfig::flex_display, c.cx)))
        .child(ui::muted("Needs Android 10 or newer. Some phones need Developer options → \"Force desktop mode\" first."));
}

kit::Element quality(const CardContext& c) {
    static const Options<std::uint32_t> sizes{{720, "720p"}, {1280, "1280"}, {1600, "1600"}, {1920, "1080p"}, {0, "Full"}};
    static const Options<std::uint32_t> rates = numbered({30, 60, 90, 120}, " fps");
    static const Options<std::uint32_t> bit_rates = numbered({4, 8, 16, 24, 40}, " Mbps");
    const DeviceProfile* profile = profile_of(c);
    Options<Codec> codecs{{Codec::H264, "H.264"}};
    if (profile && profile->has_h265) codecs.emplace_back(Codec::H265, "H.265");
    if (profile && profile->has_av1) codecs.emplace_back(Codec::Av1, "AV1");

    auto card = ui::card().child(ui::card_title("activity", "Quality"));
    if (c.mode != Mode::Desktop) {
        card.child(ui::setting_row(c.mode == Mode::Camera ? "Camera size" : "Resolution",
                                   "Longest side. Lower is smoother on Wi-Fi.",
                                   ui::segmented<std::uint32_t>("size", sizes, c.config.max_size,
                                                                edit_choice<std::uint32_t>(c.view, c.mode, [](LaunchConfig& config, std::uint32_t v) {
                                                                    config.max_size = v;
                                                                }))));
    }
    return std::move(card)
        .child(ui::setting_row("Frame rate", "Higher feels smoother if the phone keeps up.",
                               ui::segmented<std::uint32_t>("fps", rates, c.config.max_fps,
                                                            edit_choice<std::uint32_t>(c.view, c.mode, [](LaunchConfig& config, std::uint32_t v) {
                                                                config.max_fps = v;
                                                            }))))
        .child(ui::setting_row("Video codec", "Only codecs this phone can encode are shown.",
                               ui::segmented<Codec>("codec", codecs, c.config.codec,
                                                    edit_choice<Codec>(c.view, c.mode, [](LaunchConfig& config, Codec v) {
                                                        config.codec = v;
                                                    }))))
        .child(ui::setting_row("Bit rate", "More detail, more bandwidth.",
                               ui::segmented<std::uint32_t>("rate", bit_rates, c.config.video_bit_rate_mbps,
                                                            edit_choice<std::uint32_t>(c.view, c.mode, [](LaunchConfig& config, std::uint32_t v) {
                                                                config.video_bit_rate_mbps = v;
                                                            }))));
}

kit::Element options(const CardContext& c) {
    struct Row {
        const char* id;
        const char* label;
        const char* help;
        bool LaunchConfig::*field;
        bool shown;
    };
    const DeviceProfile* profile = profile_of(c);
    bool phone_screen = c.mode != Mode::Camera;
    const Row rows[] = {
        {"sw-audio", "Sound", "Play the phone's audio on this computer.", &LaunchConfig::audio,
         !profile || profile->audio_supported},
        {"sw-awake", "Keep the phone awake", "The screen will not lock while connected.",
         &LaunchConfig::stay_awake, phone_screen},
        {"sw-off", "Turn the phone's screen off", "Save battery; you still see it here.",
         &LaunchConfig::turn_screen_off, phone_screen},
        {"sw-touch", "Show touches", "Draw a dot where you tap.", &LaunchConfig::show_touches, phone_screen},
        {"sw-clip", "Clipboard sync", "Copy on one side, paste on the other.", &LaunchConfig::clipboard_sync,
         phone_screen},
        {"sw-rec", "Record to a video file", "Saved in your Videos folder under Pocketglass.",
         &LaunchConfig::record, true},
        {"sw-full", "Full screen", "Open the window full screen.", &LaunchConfig::fullscreen, true},
    };
    auto card = ui::card().child(ui::card_title("settings", "Options"));
    for (const Row& row : rows)
        if (row.shown) card.child(switch_row(c, row.id, row.label, row.help, row.field));
    return card;
}

}  // namespace mode_cards

kit::Element Pocketglass::switch_(kit::ElementId id, Mode mode, bool on, bool LaunchConfig::*field,
                                  kit::App&) {
    return kit::switch_control(std::move(id), on, [weak = weak_from_this(), mode, field](bool value, kit::App&) {
        if (auto view = weak.lock()) view->edit(mode, [&](LaunchConfig& config) { config.*field = value; });
    });
}
