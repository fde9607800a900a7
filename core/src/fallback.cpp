// Derives the fallback ladder. Every step is decided on the configuration the ladder starts
// from and copies the last variant, so the changes add up from rung to rung.
#include "fallback.hpp"

namespace fallback {

namespace {

template <class Change>
void step(std::vector<LaunchConfig>& list, bool when, Change change) {
    if (!when) return;
    LaunchConfig next = list.back();
    change(next);
    list.push_back(std::move(next));
}

void to_h264(LaunchConfig& c) { c.codec = Codec::H264; }
void to_30_fps(LaunchConfig& c) { c.max_fps = 30; }
void to_1280(LaunchConfig& c) { c.max_size = 1280; }

void desktop_steps(const LaunchConfig& start, std::vector<LaunchConfig>& list) {
    step(list, start.flex_display, [](LaunchConfig& c) { c.flex_display = false; });
    bool display_large = !start.display_width || *start.display_width > 1280 ||
                         !start.display_height || *start.display_height > 720;
    step(list, display_large, [](LaunchConfig& c) {
        c.display_width = 1280;
        c.display_height = 720;
        c.display_dpi = 200;
    });
    step(list, start.codec != Codec::H264, to_h264);
    step(list, start.max_fps > 30, to_30_fps);
}

}  // namespace

std::vector<LaunchConfig> variants(const LaunchConfig& config) {
    std::vector<LaunchConfig> list{config};
    bool camera = config.mode == Mode::Camera;
    bool special_input = config.input_mode == InputMode::Physical || config.gamepad;
    step(list, !camera && !config.otg && special_input, [](LaunchConfig& c) {
        c.input_mode = InputMode::Standard;
        c.gamepad = false;
    });
    switch (config.mode) {
    case Mode::Camera:
        step(list, config.camera_torch, [](LaunchConfig& c) { c.camera_torch = false; });
        common_tail(config, list, true);
        break;
    case Mode::Desktop: desktop_steps(config, list); break;
    case Mode::Mirror:
    case Mode::Creator:
    case Mode::Game: common_tail(config, list, false); break;
    }
    return list;
}

void common_tail(const LaunchConfig& start, std::vector<LaunchConfig>& list, bool camera) {
    step(list, start.codec != Codec::H264, to_h264);
    // A camera is more likely to refuse a high frame rate than a large size.
    if (camera) {
        step(list, start.max_fps > 30, to_30_fps);
        step(list, start.max_size > 1280, to_1280);
    } else {
        step(list, start.max_size > 1280, to_1280);
        step(list, start.max_fps > 30, to_30_fps);
    }
}

}  // namespace fallback
