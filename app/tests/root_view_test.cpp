// The root view's state building and operations: first LaunchConfig per mode, menu-bar
// summaries, the QR matrix, and the operations that start, queue, refuse or do nothing.
#include <gtest/gtest.h>

#include "root_view_fixture.hpp"

namespace {

using Root = RootViewTest;

DeviceProfile profile_of(const std::string& serial) {
    return DeviceProfile{.serial = serial, .model = "Pixel 8", .sdk = 34, .audio_supported = true};
}

// For one listed phone with a profile, this checks each mode's first configuration against a
// table. Bit rate, clipboard sync, input mode, gamepad and camera facing differ by mode. Window
// title, max size and codec come from the phone's profile and its stored recommendation, and
// recording always starts off.
TEST_F(Root, FirstConfigOfEachModeTakesItsDefaults) {
    view->devices = {DeviceInfo{.serial = "S", .state = "device", .model = "Pixel_8"}};
    view->profiles["S"] = profile_of("S");
    struct Case {
        Mode mode;
        std::uint32_t bit_rate;
        bool clipboard;
        InputMode input;
        bool gamepad;
        std::optional<CameraFacing> facing;
    };
    // Mirror and Camera share 8 Mbps, clipboard sync and standard input, and only Camera gets a
    // facing (the back camera). Game doubles the rate to 16, drops clipboard sync and switches to
    // physical input with the gamepad on.
    const Case cases[] = {
        {Mode::Mirror, 8, true, InputMode::Standard, false, std::nullopt},
        {Mode::Camera, 8, true, InputMode::Standard, false, CameraFacing::Back},
        {Mode::Game, 16, false, InputMode::Physical, true, std::nullopt},
    };
    for (const auto& c : cases) {
        // The at() below throws if no recommendation was stored for the pair, so this test relies
        // on config_for having stored one.
        auto config = view->config_for("S", c.mode);
        ASSERT_TRUE(config.has_value());
        auto recommendation = view->recommendations.at({"S", c.mode});
        EXPECT_EQ(config->video_bit_rate_mbps, c.bit_rate);
        EXPECT_EQ(config->clipboard_sync, c.clipboard);
        EXPECT_EQ(config->input_mode, c.input);
        EXPECT_EQ(config->gamepad, c.gamepad);
        EXPECT_EQ(config->camera_facing, c.facing);
        EXPECT_EQ(config->window_title, "Pixel 8");
        EXPECT_EQ(config->max_size, recommendation.max_size);
        EXPECT_EQ(config->codec, recommendation.codec);
        EXPECT_FALSE(config->record);
    }
}

// Without a profile, config_for gives nothing and stores nothing. With a profile, a configuration
// comes even for a phone missing from the device list, but it has no window title.
TEST_F(Root, ConfigNeedsAProfileAndKeepsEdits) {
    EXPECT_FALSE(view->config_for("S", Mode::Mirror).has_value());
    EXPECT_TRUE(view->configs.empty());

    view->profiles["S"] = profile_of("S");
    EXPECT_EQ(view->config_for("S", Mode::Mirror)->window_title, std::nullopt)
        << "a phone that is not listed gets no window title";

    // edit changes only the selected phone's configuration, so with nothing selected the record
    // flag stays off.
    view->edit(Mode::Mirror, [](LaunchConfig& c) { c.record = true; });
    EXPECT_FALSE(view->config_for("S", Mode::Mirror)->record) << "no selection: no edit";
    view->selected = "S";
    view->edit(Mode::Mirror, [](LaunchConfig& c) { c.record = true; });
    EXPECT_TRUE(view->config_for("S", Mode::Mirror)->record);

    // reset_smart drops the stored edit but keeps the recommendation, so the next config_for
    // rebuilds the defaults with record off again.
    view->reset_smart(Mode::Mirror);
    EXPECT_FALSE(view->configs.contains({"S", Mode::Mirror}));
    EXPECT_TRUE(view->recommendations.contains({"S", Mode::Mirror}));
    EXPECT_FALSE(view->config_for("S", Mode::Mirror)->record);
}

// Rows follow the order of the device list. The phone with a profile shows the profile's model as
// its name and its 42 % battery. The offline Wi-Fi phone has neither, so its name falls back to
// its serial and its battery is empty.
TEST_F(Root, SnapshotSummarisesEachListedPhone) {
    EXPECT_TRUE(view->snapshot().empty());
    view->devices = {DeviceInfo{.serial = "A", .state = "device", .model = "Pixel_8"},
                     DeviceInfo{.serial = "10.0.0.2:5555", .state = "offline", .wireless = true}};
    view->profiles["A"] = profile_of("A");
    view->battery["A"] = 42;
    view->running = {"A"};
    const std::vector<PhoneSnapshot> expected = {
        {"A", "Pixel 8", "device", 42, true, false, true},
        {"10.0.0.2:5555", "10.0.0.2:5555", "offline", std::nullopt, false, true, false},
    };
    EXPECT_EQ(view->snapshot(), expected);
}

// QR side lengths are 17 plus 4 per version, so a valid matrix leaves remainder zero. Every row
// must also be as long as the matrix is tall.
TEST_F(Root, QrMatrixIsSquareRowsOfModules) {
    auto modules = qr_modules("WIFI:T:ADB;S:pocketglass-abcdefgh;P:abcdefghij;;");
    ASSERT_FALSE(modules.empty());
    EXPECT_EQ((modules.size() - 17) % 4, 0u);
    for (const auto& row : modules) EXPECT_EQ(row.size(), modules.size());
    // 8000 bytes are more than the largest QR version holds, so the result is an empty matrix
    // rather than a partial one.
    EXPECT_EQ(qr_modules(std::string(8000, 'x')).size(), 0u) << "too long to encode";
}

// The same start with the keyboard-and-mouse (otg) option on runs over Wi-Fi and over USB. Only
// the USB phone gets a launch. The Wi-Fi start is refused with a status message, and neither case
// puts anything on the start queue.
TEST_F(Root, StartRefusesKeyboardAndMouseOnlyOverWifi) {
    for (bool wireless : {true, false}) {
        view->devices = {DeviceInfo{.serial = "P", .state = "device", .wireless = wireless}};
        view->profiles["P"] = profile_of("P");
        view->selected = "P";
        // Makes sure a configuration exists for the pair before the edit changes it.
        view->config_for("P", Mode::Mirror);
        view->edit(Mode::Mirror, [](LaunchConfig& c) { c.otg = true; });
        view->start_for("P", Mode::Mirror);
        EXPECT_EQ(view->launching.has_value(), !wireless);
        if (wireless) {
            EXPECT_EQ(view->status,
                      (std::pair<bool, std::string>{
                          false,
                          "Keyboard & mouse only needs a USB cable. Turn it off to mirror "
                          "over Wi-Fi."}));
        }
        EXPECT_TRUE(view->start_queue.empty());
    }
}

// A start for a phone with no profile goes on the queue instead of launching. The Game start for
// the same serial adds nothing, so the queue keeps just the first request.
TEST_F(Root, StartWithoutAProfileQueuesOnce) {
    view->start_for("P", Mode::Camera);
    view->start_for("P", Mode::Game);
    EXPECT_EQ(view->start_queue, (std::vector<SerialMode>{{"P", Mode::Camera}}));
    EXPECT_FALSE(view->launching.has_value());
}

// The Doctor page starts a check only when no report exists yet. The Wi-Fi page opens a QR pairing
// only while the pairing method is QR, and leaving that page sets the pairing's cancel flag.
TEST_F(Root, PagesStartTheirWorkOnlyWhenNeeded) {
    view->set_page(Page::Doctor);
    EXPECT_TRUE(view->doctor_task.has_value()) << "no report yet: one check starts";
    view->doctor_task.reset();
    view->doctor = DoctorReport{};
    view->set_page(Page::Doctor);
    EXPECT_FALSE(view->doctor_task.has_value()) << "a report exists";

    view->set_page(Page::Wifi);
    ASSERT_TRUE(view->qr.has_value());
    // This copy of the shared flag outlives the reset of qr, so the test can still see that
    // leaving the page set it.
    auto cancel = view->qr->cancel;
    view->set_page(Page::Settings);
    EXPECT_FALSE(view->qr.has_value());
    EXPECT_TRUE(*cancel) << "leaving the Wi-Fi page ends the pairing";

    view->pair_method = PairMethod::Code;
    view->set_page(Page::Wifi);
    EXPECT_FALSE(view->qr.has_value());
}

// A second start_qr sets the first pairing's cancel flag and leaves the new pairing's flag clear.
TEST_F(Root, NewQrPairingCancelsTheOpenOne) {
    view->start_qr();
    auto first = view->qr->cancel;
    view->start_qr();
    EXPECT_TRUE(*first);
    EXPECT_FALSE(*view->qr->cancel);
}

// Both remembered addresses are left out: one is listed, even though offline, and the other is in
// disconnected. So no reconnect task starts, yet last_reconnect still takes the current clock.
TEST_F(Root, ReconnectWithNothingToTryOnlyRecordsTheTime) {
    view->remembered.wifi = {{"10.0.0.1:5555"}, {"10.0.0.2:5555"}};
    view->devices = {DeviceInfo{.serial = "10.0.0.1:5555", .state = "offline"}};
    view->disconnected = {"10.0.0.2:5555"};
    view->reconnect_now();
    EXPECT_EQ(view->last_reconnect, clock);
    EXPECT_FALSE(view->reconnect_task.has_value());
}

// Two stops in a row leave a single stop task, and starting a stop clears the earlier status
// message.
TEST_F(Root, TwoStopsKeepTheNewerHandle) {
    view->status = {true, "Session started."};
    view->stop("A");
    view->stop("B");
    EXPECT_TRUE(view->stop_task.has_value());
    EXPECT_FALSE(view->status.has_value());
}

// attach_window keeps the page and the selection, but all three text inputs come back empty.
TEST_F(Root, NewWindowDropsOnlyTheTextInputs) {
    view->page = Page::Settings;
    view->selected = "A";
    view->attach_window();
    EXPECT_EQ(view->page, Page::Settings);
    EXPECT_EQ(view->selected, "A");
    EXPECT_FALSE(view->connect_input || view->pair_address_input || view->pair_code_input);
}

}  // namespace
