// Builds the engine's arguments in their fixed order; every literal here is part of the contract
// with the engine.
#include "launch_args.hpp"

#include <fmt/format.h>

namespace launch_args {

namespace {

using Args = std::vector<std::string>;

// True only when a value is present and lies in low..=high, both ends included; an absent value
// counts as out of range, so each caller falls back to its default.
bool within(std::optional<std::uint32_t> value, std::uint32_t low, std::uint32_t high) {
    return value && *value >= low && *value <= high;
}

// With no window title set, the serial is the title.
std::string title_of(const LaunchConfig& config) {
    return config.window_title.value_or(config.serial);
}

// Keyboard-and-mouse only: no video, so none of the other arguments apply.
void add_otg(const LaunchConfig& config, Args& args) {
    // In this mode a gamepad goes over AOA rather than UHID, and the title is marked as keyboard
    // and mouse.
    args.emplace_back("--otg");
    if (config.gamepad) args.emplace_back("--gamepad=aoa");
    args.push_back(
        fmt::format("--window-title=Pocketglass · {} (keyboard & mouse)", title_of(config)));
}

// Zero means no limit for either setting, so its argument is left out; the caller names the
// frame-rate option because the camera takes its own.
void add_limits(const LaunchConfig& config, Args& args, std::string_view fps_option) {
    if (config.max_size != 0) args.push_back(fmt::format("--max-size={}", config.max_size));
    if (config.max_fps != 0) args.push_back(fmt::format("{}={}", fps_option, config.max_fps));
}

void add_camera(const LaunchConfig& config, Args& args) {
    args.emplace_back("--video-source=camera");
    if (config.camera_facing)
        args.push_back(
            fmt::format("--camera-facing={}", camera_facing_text(*config.camera_facing)));
    add_limits(config, args, "--camera-fps");
    if (config.camera_torch) args.emplace_back("--camera-torch");
}

// The virtual display's size falls back to one that suits the size limit; the limit itself is
// not sent in this mode.
void add_desktop(const LaunchConfig& config, Args& args) {
    // Example: with display_width unset, a max_size of 1920 or more gives 1920, while 0 or 1600
    // gives 1280; a given 300 is out of range and falls back the same way.
    std::uint32_t width = within(config.display_width, 480, 7680) ? *config.display_width
                          : config.max_size >= 1920               ? 1920
                                                                  : 1280;
    // Height follows the chosen width, not max_size: a width of 1920 or more gives 1080, else 720,
    // so a given width of 2560 with no height gives 2560x1080.
    std::uint32_t height = within(config.display_height, 480, 7680) ? *config.display_height
                           : width >= 1920                          ? 1080
                                                                    : 720;
    // With nothing set and max_size 0, this gives --new-display=1280x720/240.
    std::uint32_t dpi = within(config.display_dpi, 120, 640) ? *config.display_dpi : 240;
    args.push_back(fmt::format("--new-display={}x{}/{}", width, height, dpi));
    if (config.flex_display) args.emplace_back("--flex-display");
    args.emplace_back("--display-ime-policy=local");
    if (config.max_fps != 0) args.push_back(fmt::format("--max-fps={}", config.max_fps));
}

void add_mode(const LaunchConfig& config, Args& args) {
    switch (config.mode) {
    case Mode::Camera: add_camera(config, args); break;
    case Mode::Desktop: add_desktop(config, args); break;
    case Mode::Mirror:
    case Mode::Creator:
    case Mode::Game: add_limits(config, args, "--max-fps"); break;
    }
}

void add_phone_screen(const LaunchConfig& config, Args& args) {
    // Turning the screen off wins when both are set; a desktop session sends --keep-active where
    // the others send --stay-awake.
    if (config.stay_awake && !config.turn_screen_off)
        args.emplace_back(config.mode == Mode::Desktop ? "--keep-active" : "--stay-awake");
    else if (config.turn_screen_off) args.emplace_back("--turn-screen-off");
    if (config.show_touches) args.emplace_back("--show-touches");
}

void add_recording(const LaunchConfig& config, const std::filesystem::path& path, Args& args) {
    args.push_back(fmt::format("--record={}", path.string()));
    args.push_back(fmt::format("--record-format={}", record_format_text(config.record_format)));
    // The limit is sent in seconds: 90 minutes gives --time-limit=5400, while 0 or 1441 sends no
    // limit.
    if (within(config.time_limit_minutes, 1, 1440))
        args.push_back(fmt::format("--time-limit={}", *config.time_limit_minutes * 60));
    if (config.record_without_window) args.emplace_back("--no-window");
}

void add_input(const LaunchConfig& config, Args& args) {
    // Physical input adds UHID keyboard and mouse; the gamepad is added in either input mode.
    if (config.input_mode == InputMode::Physical) {
        args.emplace_back("--keyboard=uhid");
        args.emplace_back("--mouse=uhid");
    }
    if (config.gamepad) args.emplace_back("--gamepad=uhid");
}

}  // namespace

std::vector<std::string> build_arguments(const LaunchConfig& config,
                                         const std::optional<std::filesystem::path>& recording) {
    // Every list starts with the serial selector, on both the keyboard-and-mouse path and the
    // video path.
    Args args{"-s", config.serial};
    // A camera session always streams video, so it ignores the keyboard-and-mouse switch.
    if (config.otg && config.mode != Mode::Camera) {
        // This path returns before codec, bit rate, audio and recording, so a recording path given
        // with it is not used.
        add_otg(config, args);
        return args;
    }
    bool camera = config.mode == Mode::Camera;
    add_mode(config, args);
    args.push_back(fmt::format("--video-codec={}", codec_text(config.codec)));
    std::uint32_t mbps = config.video_bit_rate_mbps;
    // Out-of-range rates fall back: 0 or 250 gives --video-bit-rate=8M, while 50 gives 50M.
    args.push_back(fmt::format("--video-bit-rate={}M", mbps >= 1 && mbps <= 200 ? mbps : 8));
    if (!config.audio) args.emplace_back("--no-audio");
    // A camera session sends neither the phone-screen arguments nor the input arguments.
    if (!camera) add_phone_screen(config, args);
    if (config.fullscreen) args.emplace_back("--fullscreen");
    if (config.mode == Mode::Game) args.emplace_back("--disable-screensaver");
    if (recording) add_recording(config, *recording, args);
    if (!camera) add_input(config, args);
    if (!config.clipboard_sync) args.emplace_back("--no-clipboard-autosync");
    args.push_back(fmt::format("--window-title=Pocketglass · {}", title_of(config)));
    return args;
}

std::string shell_preview(std::string_view program, const std::vector<std::string>& arguments) {
    std::string line(program);
    for (const std::string& argument : arguments) {
        line += ' ';
        // Only a blank triggers quoting: a"b stays as it is, while a b"c is written as "a b\"c".
        if (argument.find(' ') == std::string::npos) {
            line += argument;
            continue;
        }
        line += '"';
        for (char c : argument) {
            if (c == '"') line += '\\';
            line += c;
        }
        line += '"';
    }
    return line;
}

}  // namespace launch_args
