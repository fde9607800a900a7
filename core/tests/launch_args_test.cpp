/*
 * Checks how launch_args turns a LaunchConfig into the engine's argument list and into a shell
 * preview. mirror() is the baseline for every case, and with() copies it, switches the mode and
 * applies one row's changes, so each row lists only what differs. Whole vectors are compared, so
 * the tests pin both which options appear and their order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "launch_args.hpp"

namespace {

using Args = std::vector<std::string>;

// The recommended Mirror settings over USB.
LaunchConfig mirror() {
    return LaunchConfig{.serial = "S",
                        .mode = Mode::Mirror,
                        .max_size = 1920,
                        .max_fps = 60,
                        .video_bit_rate_mbps = 8,
                        .codec = Codec::H264,
                        .audio = true,
                        .stay_awake = true,
                        .clipboard_sync = true};
}

LaunchConfig with(Mode mode, const std::function<void(LaunchConfig&)>& change = {}) {
    LaunchConfig config = mirror();
    config.mode = mode;
    // Calling an empty std::function throws std::bad_function_call, so mode-only callers rely on
    // this check.
    if (change) change(config);
    return config;
}

// "-s" and the serial always lead and the title always ends the list. A zero max_size or max_fps
// leaves that option out, audio shows only as --no-audio, and a bit rate outside the accepted
// range becomes 8M, as 500 and 0 do below while 200 passes.
TEST(LaunchArgs, BuildsTheEngineArgumentsInTheirFixedOrder) {
    struct Case {
        std::string name;
        LaunchConfig config;
        std::optional<std::filesystem::path> recording;
        Args expected;
    };
    const std::vector<Case> cases{
        {"plain mirror",
         mirror(),
         std::nullopt,
         {"-s", "S", "--max-size=1920", "--max-fps=60", "--video-codec=h264", "--video-bit-rate=8M",
          "--stay-awake", "--window-title=Pocketglass · S"}},
        {"no limits, own title, everything else on",
         with(Mode::Creator,
              [](LaunchConfig& c) {
                  // Physical input becomes uhid keyboard and mouse, gamepad becomes
                  // --gamepad=uhid, and window_title replaces the serial after "Pocketglass · ".
                  c.max_size = 0;
                  c.max_fps = 0;
                  c.codec = Codec::H265;
                  c.video_bit_rate_mbps = 200;
                  c.audio = false;
                  c.show_touches = true;
                  c.fullscreen = true;
                  c.clipboard_sync = false;
                  c.input_mode = InputMode::Physical;
                  c.gamepad = true;
                  c.window_title = "My phone";
              }),
         std::nullopt,
         {"-s", "S", "--video-codec=h265", "--video-bit-rate=200M", "--no-audio", "--stay-awake",
          "--show-touches", "--fullscreen", "--keyboard=uhid", "--mouse=uhid", "--gamepad=uhid",
          "--no-clipboard-autosync", "--window-title=Pocketglass · My phone"}},
        {"stay awake and screen off give screen off only",
         with(Mode::Game, [](LaunchConfig& c) { c.turn_screen_off = true; }),
         std::nullopt,
         {"-s", "S", "--max-size=1920", "--max-fps=60", "--video-codec=h264", "--video-bit-rate=8M",
          "--turn-screen-off", "--disable-screensaver", "--window-title=Pocketglass · S"}},
        {"keyboard and mouse only in Game",
         with(Mode::Game,
              [](LaunchConfig& c) {
                  // With otg in Game only the serial, --otg and the gamepad remain, the gamepad
                  // switches to aoa, the recording path yields no --record, and the title gains "
                  // (keyboard & mouse)".
                  c.otg = true;
                  c.gamepad = true;
                  c.input_mode = InputMode::Physical;
              }),
         "/tmp/r.mp4",
         {"-s", "S", "--otg", "--gamepad=aoa",
          "--window-title=Pocketglass · S (keyboard & mouse)"}},
        {"keyboard and mouse only is ignored by Camera; Camera drops screen and input options",
         with(Mode::Camera,
              [](LaunchConfig& c) {
                  // Camera ignores otg, screen-off, show-touches and input but keeps fullscreen;
                  // max_fps goes out as --camera-fps, 90 minutes as --time-limit=5400 (90 × 60),
                  // and the path with a blank stays one unquoted argument.
                  c.otg = true;
                  c.camera_facing = CameraFacing::Back;
                  c.camera_torch = true;
                  c.max_fps = 30;
                  c.audio = false;
                  c.turn_screen_off = true;
                  c.show_touches = true;
                  c.fullscreen = true;
                  c.clipboard_sync = false;
                  c.input_mode = InputMode::Physical;
                  c.gamepad = true;
                  c.record_format = RecordFormat::Mkv;
                  c.time_limit_minutes = 90;
                  c.record_without_window = true;
              }),
         "/tmp/rec dir/a.mkv",
         {"-s", "S", "--video-source=camera", "--camera-facing=back", "--max-size=1920",
          "--camera-fps=30", "--camera-torch", "--video-codec=h264", "--video-bit-rate=8M",
          "--no-audio", "--fullscreen", "--record=/tmp/rec dir/a.mkv", "--record-format=mkv",
          "--time-limit=5400", "--no-window", "--no-clipboard-autosync",
          "--window-title=Pocketglass · S"}},
        {"desktop with a large limit and no display size",
         with(Mode::Desktop, [](LaunchConfig& c) { c.flex_display = true; }),
         std::nullopt,
         {"-s", "S", "--new-display=1920x1080/240", "--flex-display", "--display-ime-policy=local",
          "--max-fps=60", "--video-codec=h264", "--video-bit-rate=8M", "--keep-active",
          "--window-title=Pocketglass · S"}},
        {"desktop with a small limit and a bit rate out of range",
         with(Mode::Desktop,
              [](LaunchConfig& c) {
                  // Desktop's display follows max_size: 1920 gave 1920x1080 above, 1280 gives
                  // 1280x720. stay_awake off drops --keep-active, which Desktop sends in place of
                  // --stay-awake.
                  c.max_size = 1280;
                  c.max_fps = 0;
                  c.stay_awake = false;
                  c.video_bit_rate_mbps = 500;
              }),
         std::nullopt,
         {"-s", "S", "--new-display=1280x720/240", "--display-ime-policy=local",
          "--video-codec=h264", "--video-bit-rate=8M", "--window-title=Pocketglass · S"}},
        {"desktop with its own display",
         with(Mode::Desktop,
              [](LaunchConfig& c) {
                  // Explicit width, height and dpi win over the max_size default, and a zero bit
                  // rate falls back to 8M.
                  c.max_size = 0;
                  c.max_fps = 0;
                  c.display_width = 1280;
                  c.display_height = 720;
                  c.display_dpi = 200;
                  c.video_bit_rate_mbps = 0;
              }),
         std::nullopt,
         {"-s", "S", "--new-display=1280x720/200", "--display-ime-policy=local",
          "--video-codec=h264", "--video-bit-rate=8M", "--keep-active",
          "--window-title=Pocketglass · S"}},
        {"recording with an unusable time limit",
         with(Mode::Mirror, [](LaunchConfig& c) { c.time_limit_minutes = 1441; }),
         "/r/x.mp4",
         {"-s", "S", "--max-size=1920", "--max-fps=60", "--video-codec=h264", "--video-bit-rate=8M",
          "--stay-awake", "--record=/r/x.mp4", "--record-format=mp4",
          "--window-title=Pocketglass · S"}},
        {"record switch without a path records nothing",
         with(Mode::Mirror,
              [](LaunchConfig& c) {
                  // --record, --no-window and --time-limit all come only with a recording path, so
                  // the switch alone adds nothing.
                  c.record = true;
                  c.record_without_window = true;
                  c.time_limit_minutes = 10;
              }),
         std::nullopt,
         {"-s", "S", "--max-size=1920", "--max-fps=60", "--video-codec=h264", "--video-bit-rate=8M",
          "--stay-awake", "--window-title=Pocketglass · S"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launch_args::build_arguments(c.config, c.recording), c.expected) << c.name;
}

// Each display value falls back on its own. The rows put width and height bounds at 480 and 7680
// and dpi bounds at 120 and 640: 479, 7681, 119 and 641 are replaced, 300 too, while the other
// values in the row are kept.
TEST(LaunchArgs, DesktopDisplayFallsBackPerValue) {
    struct Case {
        std::optional<std::uint32_t> width, height, dpi;
        std::uint32_t max_size;
        std::string expected;
    };
    // In the fifth row 7681 and 641 are rejected and max_size 1919, just below 1920, gives width
    // 1280, while height 480 is kept.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, std::nullopt, 0, "--new-display=1280x720/240"},
        {300, std::nullopt, std::nullopt, 1920, "--new-display=1920x1080/240"},
        {7680, 479, 119, 0, "--new-display=7680x1080/240"},
        {480, 7680, 640, 1920, "--new-display=480x7680/640"},
        {7681, 480, 641, 1919, "--new-display=1280x480/240"},
        {std::nullopt, 900, 120, 0, "--new-display=1280x900/120"},
    };
    for (const auto& c : cases) {
        auto config = with(Mode::Desktop, [&](LaunchConfig& l) {
            l.display_width = c.width;
            l.display_height = c.height;
            l.display_dpi = c.dpi;
            l.max_size = c.max_size;
        });
        // Index 2 follows "-s" and the serial; at() throws instead of reading past a shorter list.
        EXPECT_EQ(launch_args::build_arguments(config, std::nullopt).at(2), c.expected);
    }
}

TEST(LaunchArgs, TimeLimitIsSentInSecondsWithinOneDay) {
    // Minutes become seconds (1440 gives 86400); no limit, zero or over one day (1441) sends
    // nothing.
    const std::vector<std::pair<std::optional<std::uint32_t>, std::optional<std::string>>> cases{
        {std::nullopt, std::nullopt}, {0, std::nullopt},
        {1, "--time-limit=60"},       {90, "--time-limit=5400"},
        {1440, "--time-limit=86400"}, {1441, std::nullopt},
    };
    for (const auto& [minutes, expected] : cases) {
        auto config = with(Mode::Mirror, [&](LaunchConfig& c) { c.time_limit_minutes = minutes; });
        // A path is passed because the limit is only emitted when recording.
        Args args = launch_args::build_arguments(config, "/r/a.mp4");
        auto found = std::ranges::find_if(
            args, [](const std::string& a) { return a.starts_with("--time-limit="); });
        EXPECT_EQ(found == args.end() ? std::nullopt : std::optional(*found), expected);
    }
}

TEST(LaunchArgs, ShellPreviewQuotesOnlyArgumentsWithBlanks) {
    struct Case {
        Args arguments;
        std::string expected;
    };
    // Only arguments holding a space get double quotes, with inner quotes escaped by a backslash.
    // A quote without a space, a tab and a backslash stay raw, and the empty argument adds nothing
    // but its separator, leaving two spaces before the tab.
    const std::vector<Case> cases{
        {{}, "P"},
        {{"-s", "S", "--window-title=Pocketglass · My phone"},
         R"(P -s S "--window-title=Pocketglass · My phone")"},
        {{"a\"b", "say \"hi\"", "", "tab\there", "back\\slash x"},
         "P a\"b \"say \\\"hi\\\"\"  tab\there \"back\\slash x\""},
    };
    for (const auto& c : cases) EXPECT_EQ(launch_args::shell_preview("P", c.arguments), c.expected);
}

}  // namespace
