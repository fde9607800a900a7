/*
 * Checks the ladder that fallback::variants builds from a launch config. Each later rung is
 * expected to make one more setting safer, and the first rung is the starting config itself. Rung
 * reduces a config to the fields the ladders change, so that a whole ladder compares in one
 * equality.
 */
#include <gtest/gtest.h>

#include "fallback.hpp"

namespace {

// Fixes the serial and sets the four settings every case varies; all other fields keep their
// defaults.
LaunchConfig config(Mode mode, std::uint32_t size, std::uint32_t fps, Codec codec) {
    return LaunchConfig{
        .serial = "S", .mode = mode, .max_size = size, .max_fps = fps, .codec = codec};
}

// What distinguishes one rung from another, in a compact form.
struct Rung {
    std::uint32_t size, fps;
    Codec codec;
    InputMode input = InputMode::Standard;
    bool gamepad = false;
    bool torch = false;
    bool flex = false;
    // Left unset when the config gives no display size.
    std::optional<std::uint32_t> width, height, dpi;
    bool operator==(const Rung&) const = default;
};

// Field order must match Rung's declaration, since the braces fill it by position.
Rung rung_of(const LaunchConfig& c) {
    return {c.max_size,     c.max_fps,      c.codec,         c.input_mode,     c.gamepad,
            c.camera_torch, c.flex_display, c.display_width, c.display_height, c.display_dpi};
}

TEST(Fallback, LaddersMakeOneMoreSettingSaferPerRung) {
    using enum Codec;
    using enum InputMode;
    auto game = config(Mode::Game, 1920, 120, H264);
    game.input_mode = InputMode::Physical;
    game.gamepad = true;
    // The same game setup with otg set; its ladder keeps physical input and gamepad on every rung.
    auto game_otg = game;
    game_otg.otg = true;
    auto camera = config(Mode::Camera, 1920, 30, H264);
    camera.camera_torch = true;
    auto camera_h265 = config(Mode::Camera, 1920, 60, H265);
    camera_h265.input_mode = InputMode::Physical;
    auto desktop = config(Mode::Desktop, 1920, 60, H264);
    desktop.flex_display = true;
    auto small_desktop = config(Mode::Desktop, 1920, 30, Av1);
    small_desktop.display_width = 1280;
    small_desktop.display_height = 720;
    small_desktop.display_dpi = 320;

    struct Case {
        std::string name;
        LaunchConfig start;
        std::vector<Rung> rungs;
    };
    // In the desktop case, flex display goes first, then a 1280x720 display at 200 dpi is added,
    // and only then does the frame rate fall to 30. With zero size and fps there is nothing to
    // lower.
    const std::vector<Case> cases{
        {"game over USB",
         game,
         {{1920, 120, H264, Physical, true},
          {1920, 120, H264},
          {1280, 120, H264},
          {1280, 30, H264}}},
        {"keyboard and mouse only skips the input step",
         game_otg,
         {{1920, 120, H264, Physical, true},
          {1280, 120, H264, Physical, true},
          {1280, 30, H264, Physical, true}}},
        {"creator on h265",
         config(Mode::Creator, 1920, 60, H265),
         {{1920, 60, H265}, {1920, 60, H264}, {1280, 60, H264}, {1280, 30, H264}}},
        {"camera with torch",
         camera,
         {{1920, 30, H264, Standard, false, true}, {1920, 30, H264}, {1280, 30, H264}}},
        {"camera lowers the frame rate before the size and has no input step",
         camera_h265,
         {{1920, 60, H265, Physical},
          {1920, 60, H264, Physical},
          {1920, 30, H264, Physical},
          {1280, 30, H264, Physical}}},
        // Fields: size, fps, codec, input, gamepad, torch, flex, width, height, dpi.
        {"desktop without a display size",
         desktop,
         {{1920, 60, H264, Standard, false, false, true},
          {1920, 60, H264},
          {1920, 60, H264, Standard, false, false, false, 1280, 720, 200},
          {1920, 30, H264, Standard, false, false, false, 1280, 720, 200}}},
        {"desktop with a small display keeps it",
         small_desktop,
         {{1920, 30, Av1, Standard, false, false, false, 1280, 720, 320},
          {1920, 30, H264, Standard, false, false, false, 1280, 720, 320}}},
        {"already safe", config(Mode::Mirror, 1280, 30, H264), {{1280, 30, H264}}},
        {"no limits never trigger a step", config(Mode::Mirror, 0, 0, H264), {{0, 0, H264}}},
    };
    for (const auto& c : cases) {
        auto ladder = fallback::variants(c.start);
        std::vector<Rung> rungs;
        for (const auto& variant : ladder) rungs.push_back(rung_of(variant));
        EXPECT_EQ(rungs, c.rungs) << c.name;
        // The first rung must equal the start config whole, not only in the fields Rung keeps.
        EXPECT_EQ(ladder.front(), c.start) << c.name;
    }
}

}  // namespace
