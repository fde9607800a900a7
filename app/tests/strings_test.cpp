// The sentences for error values and launch results.
#include "strings.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Strings, AdbErrorSentences) {
    // Each pair is an error value and the exact sentence it must give. State texts match
    // case-sensitively: "unauthorized" and "authorizing" both give the Allow prompt, but
    // "Unauthorized" is quoted into the generic "The phone is … Reconnect" sentence, as "offline"
    // is. The no-permissions state, with its full hint text, gets the udev advice instead of being
    // quoted. Failed passes its text through unchanged, so an empty reason gives an empty
    // sentence.
    const std::pair<AdbError, std::string> cases[] = {
        {AdbError::AdbMissing{}, "adb was not found. Open Doctor for help."},
        {AdbError::ScrcpyMissing{},
         "The mirroring engine (scrcpy) was not found. Open Doctor for help."},
        {AdbError::NotListed{}, "The phone is no longer connected."},
        {AdbError::BadState{"unauthorized"},
         "Unlock the phone and tap Allow on the USB debugging prompt."},
        {AdbError::BadState{"authorizing"},
         "Unlock the phone and tap Allow on the USB debugging prompt."},
        {AdbError::BadState{"Unauthorized"},
         "The phone is Unauthorized. Reconnect it and try again."},
        {AdbError::BadState{"offline"}, "The phone is offline. Reconnect it and try again."},
        {AdbError::BadState{"no permissions (missing udev rules? user is in the plugdev group); "
                            "see [http://developer.android.com/tools/device.html]"},
         "This computer has no permission to use the phone over USB. Add the udev rules for "
         "Android phones, then unplug and reconnect it."},
        {AdbError::Failed{""}, ""},
        {AdbError::Failed{"timed out after 15 s"}, "timed out after 15 s"},
        {AdbError::NoPairing{},
         "Pairing phones and finding them on the network need adb from Android platform-tools 30 "
         "or newer. Connecting with IP address and port works with this adb."},
    };
    // EXPECT_EQ keeps going after a mismatch, so one run reports every wrong sentence in the
    // table.
    for (const auto& [error, text] : cases) EXPECT_EQ(strings::adb_error(error), text);
}

// On the Doctor page a missing tool is named without "Open Doctor for help."; the rest is as
// everywhere else.
TEST(Strings, AdbErrorSentencesOnTheDoctorPage) {
    // Only the two missing-tool errors differ from adb_error: they drop the trailing "Open Doctor
    // for help.", which would point the user at the page they are already on.
    const std::pair<AdbError, std::string> cases[] = {
        {AdbError::AdbMissing{}, "adb was not found."},
        {AdbError::ScrcpyMissing{}, "The mirroring engine (scrcpy) was not found."},
        {AdbError::NotListed{}, "The phone is no longer connected."},
        {AdbError::Failed{"timed out after 15 s"}, "timed out after 15 s"},
    };
    // The same table walk as above, against the Doctor-page variant.
    for (const auto& [error, text] : cases) EXPECT_EQ(strings::adb_error_in_doctor(error), text);
}

// Why a launch failed: one attempt reads as one, an engine too old says so.
TEST(Strings, LaunchErrorSentences) {
    // Adb wraps an AdbError and reads exactly as adb_error does. NoSessionStarted with 1 attempt
    // has no count, while 3 gives "on all 3 attempts". RecordingFolder appends its reason after a
    // colon, and EngineTooOld inserts the found version before the required 4.0.
    const std::pair<LaunchError, std::string> cases[] = {
        {LaunchError::Adb{AdbError::ScrcpyMissing{}},
         "The mirroring engine (scrcpy) was not found. Open Doctor for help."},
        {LaunchError::NoSessionStarted{1},
         "scrcpy closed right away. Open Doctor to check the phone and tools."},
        {LaunchError::NoSessionStarted{3},
         "scrcpy closed right away on all 3 attempts. Open Doctor to check the phone and tools."},
        {LaunchError::RecordingFolder{"no home folder"},
         "Could not prepare the recording folder: no home folder"},
        {LaunchError::EngineTooOld{"1.25"},
         "scrcpy 1.25 is too old: Pocketglass needs 4.0 or newer. Open Doctor for help."},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(strings::launch_error(error), text);
}

TEST(Strings, WhatToInstallForAMissingTool) {
    // Given a runtime folder, the advice lists it between the program's own folder and
    // /usr/local/bin.
    const std::filesystem::path runtime = "/home/u/.local/share/Pocketglass/runtime";
    EXPECT_EQ(
        strings::missing_tool_advice(Tool::Adb, runtime),
        "Install adb from your distribution's packages; Pocketglass looks for it in its own "
        "folder, in /home/u/.local/share/Pocketglass/runtime, in /usr/local/bin and on PATH.");
    // With no runtime folder, that place is left out of the list, and the scrcpy advice names the
    // minimum version.
    EXPECT_EQ(strings::missing_tool_advice(Tool::Scrcpy, std::nullopt),
              "Install scrcpy 4.0 or newer; Pocketglass looks for it in its own folder, in "
              "/usr/local/bin and on PATH.");
}

TEST(Strings, PairErrorSentences) {
    // Shared by several cases below; a pairing failure without a recognised reason falls back to
    // this.
    const std::string keep_open =
        "Pairing didn't work. Keep the pairing dialog open on the phone and make sure both are on "
        "the same Wi-Fi.";
    // The sentence for a wrong code; it is used for every Refused reason that mentions a wrong
    // password.
    const std::string refused =
        "The phone refused the code. Codes change every time the dialog opens: try again with the "
        "code shown now.";
    // For Refused, "Wrong password" and "WRONG PASSWORD" both give the refused sentence, so that
    // match ignores case. Any other reason is appended in parentheses after keep_open, e.g.
    // "(Failed: protocol fault)". An empty reason gives keep_open alone, with no empty
    // parentheses.
    const std::pair<PairError, std::string> cases[] = {
        {PairError::Adb{AdbError::AdbMissing{}}, "adb was not found. Open Doctor for help."},
        {PairError::InvalidAddress{},
         "Enter the IP address and port from the pairing dialog, like 192.168.1.42:41234."},
        {PairError::InvalidCode{}, "Enter the six-digit Wi-Fi pairing code shown on the phone."},
        {PairError::Refused{"Failed: Wrong password or connection was dropped."}, refused},
        {PairError::Refused{"WRONG PASSWORD"}, refused},
        {PairError::Refused{"Failed: protocol fault"}, keep_open + " (Failed: protocol fault)"},
        {PairError::Refused{""}, keep_open},
        {PairError::QrExpired{},
         "The QR code expired before it was scanned. Make a new one and scan it within 3 "
         "minutes."},
        {PairError::Cancelled{}, "Pairing cancelled."},
        {PairError::NotReachable{"192.168.1.42"},
         "Paired with 192.168.1.42, but couldn't open the connection. On the phone's Wireless "
         "debugging screen, copy the IP address & Port and enter it under \"Connect with IP "
         "address and port\"."},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(strings::pair_error(error), text);
}

TEST(Strings, LaunchSuccessText) {
    struct Case {
        LaunchResult result;
        Mode mode;
        std::string text;
    };
    // The attempt count shows only when fell_back is set: attempt 1 of 4 without it reads just
    // "Session started.". Camera mode says "Camera opened" and adds the recording path. In the
    // last case, byte \xff is not valid UTF-8 and comes out as the replacement character's three
    // bytes.
    const Case cases[] = {
        {{.attempt = 1, .attempts = 4}, Mode::Mirror, "Session started."},
        {{.recording_path = "/home/u/Videos/Pocketglass/Recordings/a.mp4"},
         Mode::Camera,
         "Camera opened. Recording to /home/u/Videos/Pocketglass/Recordings/a.mp4."},
        {{.attempt = 3, .attempts = 5, .fell_back = true},
         Mode::Game,
         "Session started after finding safer settings (attempt 3 of 5)."},
        {{.recording_path = "/r/\xff.mkv", .attempt = 2, .attempts = 2, .fell_back = true},
         Mode::Camera,
         "Camera opened after finding safer settings (attempt 2 of 2). Recording to "
         "/r/\xEF\xBF\xBD.mkv."},
    };
    for (const auto& c : cases) EXPECT_EQ(strings::launch_ok(c.result, c.mode), c.text);
}

TEST(Strings, FailedSaveSentencesGiveTheSystemsReason) {
    struct Case {
        SavedFile file;
        std::errc error;
        std::string text;
    };
    // Each SavedFile picks its own phrase. The reason is the error code's message, with a full
    // stop added.
    const Case cases[] = {
        {SavedFile::Settings, std::errc::no_space_on_device,
         "Could not save your settings: No space left on device."},
        {SavedFile::RememberedPhones, std::errc::read_only_file_system,
         "Could not save your remembered phones: Read-only file system."},
        {SavedFile::LearnedSettings, std::errc::permission_denied,
         "Could not save the settings that worked on this phone: Permission denied."},
    };
    // make_error_code on a std::errc gives a generic-category code, whose message() is the C
    // library's text for that errno.
    for (const auto& c : cases)
        EXPECT_EQ(strings::save_failed(c.file, std::make_error_code(c.error)), c.text);
}

}  // namespace
