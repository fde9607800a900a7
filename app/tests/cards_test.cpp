// The setting cards of the mode pages: which rows each page shows, what each control writes
// into the configuration, Reset, the auto-start choice and the session log.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "page_fixture.hpp"
#include "ui.hpp"

namespace {

namespace kt = kit::testing;

using Cards = PageTest;

// The one phone id used by every test below.
const std::string phone = "R5CT1";

// The labels of a segmented control and which of them shows selected.
std::vector<std::string> selected_options(const kit::Element& root, const std::string& control) {
    // Probes ids (control, 0), (control, 1), … until find returns null, so it stops at the first
    // missing index. An option counts as selected when its background equals accent_dark, the fill
    // segmented_track gives the chosen option. The option's first text is taken as its label.
    std::vector<std::string> chosen;
    for (std::size_t i = 0; const kit::Element* option = kt::find(root, kit::ElementId(control, i));
         ++i)
        if (option->style().background == kit::Background(ui::colors::accent_dark()))
            chosen.push_back(kt::texts(*option).front());
    return chosen;
}

// The same index walk without the selection check, giving every offered label in order.
std::vector<std::string> option_labels(const kit::Element& root, const std::string& control) {
    std::vector<std::string> labels;
    for (std::size_t i = 0; const kit::Element* option = kt::find(root, kit::ElementId(control, i));
         ++i)
        labels.push_back(kt::texts(*option).front());
    return labels;
}

// For each mode, the ids in `present` must render and those in `absent` must not. size_label names
// which of "Camera size" or "Resolution" appears; an empty string (Desktop) means neither may
// appear. Every page must also carry its own auto-start sentence.
TEST_F(Cards, EachModeShowsItsCardsAndRows) {
    select_phone(phone);
    struct Case {
        Mode mode;
        std::vector<std::string> present, absent;
        std::string size_label;
    };
    const Case cases[] = {
        {Mode::Mirror,
         {"reset-smart", "size", "sw-audio", "sw-awake", "sw-clip", "input", "sw-gamepad", "sw-otg",
          "sw-autostart"},
         {"facing", "dsize"},
         "Resolution"},
        {Mode::Creator, {"sw-otg", "sw-touch"}, {"facing", "dsize"}, "Resolution"},
        {Mode::Camera,
         {"facing", "sw-torch", "size", "sw-audio", "sw-rec", "sw-full", "rec-format",
          "sw-autostart"},
         {"dsize", "sw-awake", "sw-off", "sw-touch", "sw-clip", "input", "sw-gamepad", "sw-otg"},
         "Camera size"},
        {Mode::Desktop, {"dsize", "sw-flex", "fps", "input"}, {"size", "facing", "sw-otg"}, ""},
        {Mode::Game, {"input", "sw-gamepad"}, {"sw-otg", "facing", "dsize"}, "Resolution"},
    };
    // A switch has its id; a segmented control's options have (id, index).
    auto shown = [](const kit::Element& tree, const std::string& id) {
        // A match on either the plain id or the first option's id counts as shown.
        return kt::find(tree, id) || kt::find(tree, kit::ElementId(id, 0));
    };
    for (const auto& c : cases) {
        auto tree = page(c.mode);
        for (const auto& id : c.present)
            EXPECT_TRUE(shown(tree, id)) << mode_label(c.mode) << " " << id;
        for (const auto& id : c.absent)
            EXPECT_FALSE(shown(tree, id)) << mode_label(c.mode) << " " << id;
        auto texts = kt::texts(tree);
        EXPECT_EQ(has(texts, "Camera size"), c.size_label == "Camera size") << mode_label(c.mode);
        EXPECT_EQ(has(texts, "Resolution"), c.size_label == "Resolution") << mode_label(c.mode);
        EXPECT_TRUE(
            has(texts, "Start " + std::string(mode_label(c.mode)) + " when this phone connects"));
    }
    auto game = kt::texts(page(Mode::Game));
    EXPECT_TRUE(
        has(game,
            "First time only: pick your keyboard layout on the phone in Settings → System → "
            "Languages & input → Physical keyboard."))
        << "a new Game configuration has the physical input mode";
    // With no lines pushed, the log title is the last text on the page, which puts the log card at
    // the end.
    EXPECT_EQ(kt::texts(page(Mode::Desktop)).back(), "Session log (0)");
}

// H.264 is always offered, and H.265 and AV1 follow the profile's flags. The sound switch appears
// for sdk 34 and 30 but not for 29 or 28.
TEST_F(Cards, OnlyCodecsAndSoundThePhoneSupportsAreOffered) {
    struct Case {
        bool h265, av1;
        std::uint32_t sdk;
        std::vector<std::string> codecs;
        bool sound;
    };
    const Case cases[] = {
        {false, false, 34, {"H.264"}, true},
        {true, false, 30, {"H.264", "H.265"}, true},
        {true, true, 29, {"H.264", "H.265", "AV1"}, false},
        {false, true, 28, {"H.264", "AV1"}, false},
    };
    for (const auto& c : cases) {
        // Configurations are cleared so each case derives its settings from its own profile, not
        // from the previous case.
        view->configs.clear();
        add_phone(phone);
        add_profile(phone, {.sdk = c.sdk, .has_h265 = c.h265, .has_av1 = c.av1});
        view->selected = phone;
        auto tree = page(Mode::Mirror);
        EXPECT_EQ(option_labels(tree, "codec"), c.codecs);
        EXPECT_EQ(kt::find(tree, "sw-audio") != nullptr, c.sound) << c.sdk;
    }
}

TEST_F(Cards, ControlsWriteTheirFields) {
    select_phone(phone);
    struct Case {
        const char* name;
        Mode mode;
        std::function<bool(const kit::Element&)> act;
        std::function<bool(const LaunchConfig&)> written;
    };
    // choose and toggle build actions that run against a freshly rendered tree. Their bool results
    // are asserted at the call site, so a control that is missing fails the case instead of
    // passing silently.
    auto choose = [&](const char* control, std::size_t i) {
        return [this, control, i](const kit::Element& tree) {
            return kt::choose(tree, control, i, app);
        };
    };
    auto toggle = [&](const char* id) {
        return [this, id](const kit::Element& tree) { return kt::toggle(tree, id, app); };
    };
    // Indices map to values by position: size 4 (Full) stores 0, size 0 stores 720, fps 3 stores
    // 120, rate 4 stores 40 Mbps, dsize 2 stores 2560×1440 at 320 dpi, and rec-limit 0 stores no
    // limit while 2 stores 15. The clipboard and gamepad checks expect false after one toggle, so
    // both start on.
    const Case cases[] = {
        {"Full stores no size limit", Mode::Mirror, choose("size", 4),
         [](auto& c) { return c.max_size == 0; }},
        {"720p", Mode::Creator, choose("size", 0), [](auto& c) { return c.max_size == 720; }},
        {"frame rate", Mode::Mirror, choose("fps", 3), [](auto& c) { return c.max_fps == 120; }},
        {"bit rate", Mode::Game, choose("rate", 4),
         [](auto& c) { return c.video_bit_rate_mbps == 40; }},
        {"lens", Mode::Camera, choose("facing", 1),
         [](auto& c) { return c.camera_facing == CameraFacing::Front; }},
        {"display size", Mode::Desktop, choose("dsize", 2),
         [](auto& c) {
             return c.display_width == 2560u && c.display_height == 1440u && c.display_dpi == 320u;
         }},
        {"format", Mode::Mirror, choose("rec-format", 1),
         [](auto& c) { return c.record_format == RecordFormat::Mkv; }},
        {"stop after 15 min", Mode::Mirror, choose("rec-limit", 2),
         [](auto& c) { return c.time_limit_minutes == 15u; }},
        {"stop after Off", Mode::Mirror, choose("rec-limit", 0),
         [](auto& c) { return !c.time_limit_minutes; }},
        {"input", Mode::Game, choose("input", 0),
         [](auto& c) { return c.input_mode == InputMode::Standard; }},
        {"record", Mode::Mirror, toggle("sw-rec"), [](auto& c) { return c.record; }},
        {"torch", Mode::Camera, toggle("sw-torch"), [](auto& c) { return c.camera_torch; }},
        {"resizable", Mode::Desktop, toggle("sw-flex"), [](auto& c) { return c.flex_display; }},
        {"clipboard", Mode::Mirror, toggle("sw-clip"), [](auto& c) { return !c.clipboard_sync; }},
        {"without a window", Mode::Creator, toggle("sw-rec-only"),
         [](auto& c) { return c.record_without_window; }},
        {"keyboard & mouse only", Mode::Mirror, toggle("sw-otg"), [](auto& c) { return c.otg; }},
        {"controllers", Mode::Game, toggle("sw-gamepad"), [](auto& c) { return !c.gamepad; }},
    };
    // Rendering the page creates the configuration that the action then edits, so at() finds it.
    // Each write must also raise view->requests() above its value before the action.
    for (const auto& c : cases) {
        view->configs.clear();
        auto before = view->requests();
        ASSERT_TRUE(c.act(page(c.mode))) << c.name;
        EXPECT_TRUE(c.written(view->configs.at({phone, c.mode}))) << c.name;
        EXPECT_GT(view->requests(), before) << c.name;
    }
}

// An unset display size shows the 1920×1080 preset. Width 1920 with dpi 160 matches no preset, so
// nothing shows selected, which means a preset must match every field.
TEST_F(Cards, SelectionsShowTheStoredValues) {
    select_phone(phone);
    EXPECT_EQ(selected_options(page(Mode::Desktop), "dsize"), std::vector<std::string>{"1920×1080"})
        << "an unset display size shows the middle preset";
    view->edit(Mode::Desktop, [](LaunchConfig& c) {
        c.display_width = 1920;
        c.display_dpi = 160;
    });
    EXPECT_TRUE(selected_options(page(Mode::Desktop), "dsize").empty()) << "no preset matches";

    // This render creates the Mirror configuration first; a change made while no configuration
    // exists is dropped, as the Reset test shows.
    page(Mode::Mirror);
    view->edit(Mode::Mirror, [](LaunchConfig& c) {
        c.max_size = 1000;
        c.time_limit_minutes.reset();
    });
    // 1000 is not a size preset, so no size option shows selected, and a cleared time limit shows
    // Off. Camera's lens shows Back when unset.
    auto mirror = page(Mode::Mirror);
    EXPECT_TRUE(selected_options(mirror, "size").empty());
    EXPECT_EQ(selected_options(mirror, "rec-limit"), std::vector<std::string>{"Off"});
    EXPECT_EQ(selected_options(page(Mode::Camera), "facing"), std::vector<std::string>{"Back"});
}

// `edited` was rendered before Reset and keeps its handlers. After Reset removes the
// configuration, toggling through that stale tree writes nothing. The next render derives a
// configuration again without the chosen 120 fps.
TEST_F(Cards, ResetDerivesTheConfigurationAgainAndStaleControlsDoNothing) {
    select_phone(phone);
    ASSERT_TRUE(kt::choose(page(Mode::Mirror), "fps", 3, app));
    auto edited = page(Mode::Mirror);
    EXPECT_EQ(selected_options(edited, "fps"), std::vector<std::string>{"120 fps"});
    ASSERT_TRUE(kt::click(edited, "reset-smart", app));
    EXPECT_FALSE(view->configs.contains({phone, Mode::Mirror}));
    ASSERT_TRUE(kt::toggle(edited, "sw-rec", app));
    EXPECT_FALSE(view->configs.contains({phone, Mode::Mirror}))
        << "a change without a configuration is dropped";
    EXPECT_NE(selected_options(page(Mode::Mirror), "fps"), std::vector<std::string>{"120 fps"});
}

TEST_F(Cards, SmartProfileListsItsReasons) {
    select_phone(phone);
    // Renders once so the recommendation for this phone and mode exists before its rationale is
    // replaced.
    page(Mode::Mirror);
    auto& rec = view->recommendations.at({phone, Mode::Mirror});
    rec.rationale = {Rationale::WifiLighter, Rationale::AudioNeedsAndroid11, Rationale::Learned};
    auto texts = kt::texts(page(Mode::Mirror));
    auto first = std::ranges::find(texts, "Reset");
    ASSERT_NE(first, texts.end());
    // The three reasons follow "Reset" in the rationale's order, each as its own text.
    EXPECT_EQ(std::vector<std::string>(first + 1, first + 4),
              (std::vector<std::string>{"Wi-Fi: lighter settings keep the picture steady.",
                                        "Sound needs Android 11 or newer, so it is off.",
                                        "These settings worked on this phone before."}));
    rec.rationale.clear();
    auto tree = page(Mode::Mirror);
    // With no reasons, the root's third child holds only its header.
    EXPECT_EQ(tree.child_elements()[2].child_elements().size(), 1u) << "the header alone";
}

TEST_F(Cards, RecordingAndInputNotesFollowTheSwitches) {
    const std::string off_note = "These apply when \"Record to a video file\" is on in Options.";
    const std::string otg_note = "Recording is off while \"Keyboard & mouse only\" is on.";
    const std::string layout_note =
        "First time only: pick your keyboard layout on the phone in Settings → System → Languages "
        "& input → Physical keyboard.";
    struct Case {
        bool record, otg;
        InputMode input;
        std::optional<std::string> recording_note;
        bool layout;
    };
    // The recording card's second text is the note, or "Format" when there is none. The cable-only
    // note wins over the record setting, since it shows even with record on. The layout note
    // appears when either cable-only or the physical input mode is on.
    const Case cases[] = {
        {false, false, InputMode::Standard, off_note, false},
        {true, false, InputMode::Standard, std::nullopt, false},
        {true, true, InputMode::Standard, otg_note, true},
        {false, true, InputMode::Standard, otg_note, true},
        {true, false, InputMode::Physical, std::nullopt, true},
    };
    select_phone(phone);
    page(Mode::Mirror);
    for (const auto& c : cases) {
        view->edit(Mode::Mirror, [&](LaunchConfig& config) {
            config.record = c.record;
            config.otg = c.otg;
            config.input_mode = c.input;
        });
        auto texts = kt::texts(page(Mode::Mirror));
        auto title = std::ranges::find(texts, "Recording");
        ASSERT_NE(title, texts.end());
        EXPECT_EQ(*(title + 1), c.recording_note.value_or("Format"));
        EXPECT_EQ(has(texts, layout_note), c.layout);
    }
}

TEST_F(Cards, KeyboardAndMouseOnlyNeedsACableOnWifi) {
    for (bool wireless : {false, true}) {
        // Devices are cleared so select_phone adds the phone again with this case's connection
        // type. Over Wi-Fi the cable requirement replaces the description.
        view->devices.clear();
        select_phone(phone, wireless);
        auto texts = kt::texts(page(Mode::Creator));
        EXPECT_EQ(has(texts, "Needs a USB cable."), wireless);
        EXPECT_EQ(
            has(texts,
                "Type and click on the phone with no mirror window, like a plugged-in keyboard."),
            !wireless);
    }
}

// Only one mode per phone can auto-start: turning it on in Mirror replaces Camera, and the change
// is saved through RememberedStore::standard and read back from there.
TEST_F(Cards, AutoStartHasOneModePerPhoneAndIsSaved) {
    select_phone(phone);
    view->remembered.set_auto_start(phone, Mode::Camera);
    auto mirror = page(Mode::Mirror);
    EXPECT_EQ(kt::switch_state(mirror, "sw-autostart"), false);
    EXPECT_TRUE(has(kt::texts(mirror),
                    "Now set to start Camera for this phone; turning this on replaces it."));
    EXPECT_EQ(kt::switch_state(page(Mode::Camera), "sw-autostart"), true);
    EXPECT_TRUE(has(kt::texts(page(Mode::Camera)),
                    "When Pixel 8 connects by USB or Wi-Fi, Camera starts by itself."));

    ASSERT_TRUE(kt::toggle(mirror, "sw-autostart", app));
    EXPECT_EQ(view->remembered.auto_start_for(phone), Mode::Mirror);
    EXPECT_EQ(RememberedStore::standard()->load().auto_start_for(phone), Mode::Mirror);
    EXPECT_EQ(kt::switch_state(page(Mode::Camera), "sw-autostart"), false);

    // A fresh Mirror tree is rendered so the toggle acts on a switch that shows on; turning it off
    // clears the phone's auto-start both in memory and in the store.
    ASSERT_TRUE(kt::toggle(page(Mode::Mirror), "sw-autostart", app));
    EXPECT_FALSE(view->remembered.auto_start_for(phone));
    EXPECT_FALSE(RememberedStore::standard()->load().auto_start_for(phone));
}

TEST_F(Cards, SessionLogShowsTheNewestEightyOfAllItsLines) {
    add_phone(phone);  // no profile yet: the log card still shows
    view->selected = phone;
    struct Case {
        int pushed;
        std::string title;
        int first_shown;
    };
    // The title counts every line pushed, but only the newest 80 are shown: with 400 lines the
    // first shown is 400 − 80 + 1 = 321. With 0 or 3 lines, every line is shown.
    const Case cases[] = {
        {0, "Session log (0)", 1}, {3, "Session log (3)", 1}, {400, "Session log (400)", 321}};
    int pushed = 0;
    for (const auto& c : cases) {
        // Lines accumulate across cases, so each case pushes only the lines beyond the previous
        // count.
        for (; pushed < c.pushed; ++pushed) view->log.push("line " + std::to_string(pushed + 1));
        // The log is closed at the start of each case, because the click below leaves it open.
        view->log_expanded = false;
        auto closed = page(Mode::Mirror);
        EXPECT_EQ(kt::texts(element(closed, "log-toggle")), std::vector<std::string>{c.title});
        EXPECT_EQ(kt::icons(element(closed, "log-toggle")).back(), "chevron-down");
        EXPECT_FALSE(kt::find(closed, "log-scroll"));

        ASSERT_TRUE(kt::click(closed, "log-toggle", app));
        ASSERT_TRUE(view->log_expanded);
        auto open = page(Mode::Mirror);
        EXPECT_EQ(kt::icons(element(open, "log-toggle")).back(), "chevron-up");
        std::vector<std::string> expected;
        for (int i = c.first_shown; i <= c.pushed; ++i)
            expected.push_back("line " + std::to_string(i));
        const auto& scroll = element(open, "log-scroll");
        EXPECT_EQ(kt::texts(scroll), expected) << c.title;
        // Once open, the log's scroll area is capped at 260 px high.
        EXPECT_EQ(scroll.style().max_height, kit::px(260));
    }
}

}  // namespace
