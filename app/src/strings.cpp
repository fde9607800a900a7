// User-facing texts of errors and launch results.
#include "strings.hpp"

#include <fmt/format.h>

#include "text.hpp"

namespace strings {

namespace {

// Lets std::visit take a set of lambdas as one visitor: each lambda is a base, and the
// using-declaration puts every base's call operator into one overload set, so the lambda whose
// parameter matches the held alternative is called. Aggregate deduction lets `Overloaded{...}`
// deduce the bases from the lambdas.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// Linux lists a USB phone it may not open as "no permissions (<reason>); see [...]".
bool lacks_usb_permission(const std::string& state) { return state.starts_with("no permissions"); }

// Shared by `adb_error`, which appends "Open Doctor for help.", and `adb_error_in_doctor`, which
// returns it bare, so both pages name the missing tool in the same words.
constexpr const char* adb_missing = "adb was not found.";
constexpr const char* scrcpy_missing = "The mirroring engine (scrcpy) was not found.";

}  // namespace

// Gives one sentence per alternative of `error.value`. `pair_error` and `launch_error` hand their
// wrapped adb errors to this function, so a change here changes those messages too.
std::string adb_error(const AdbError& error) {
    return std::visit(
        Overloaded{
            [](const AdbError::AdbMissing&) -> std::string {
                return fmt::format("{} Open Doctor for help.", adb_missing);
            },
            [](const AdbError::ScrcpyMissing&) -> std::string {
                return fmt::format("{} Open Doctor for help.", scrcpy_missing);
            },
            [](const AdbError::NotListed&) -> std::string {
                return "The phone is no longer connected.";
            },
            [](const AdbError::BadState& e) -> std::string {
                // The order of checks decides the text: "unauthorized" or "authorizing" asks for
                // Allow, a state starting with "no permissions" gets the udev advice, and any
                // other state is quoted, so "offline" reads "The phone is offline. Reconnect it
                // and try again."
                if (awaits_allow(e.state))
                    return "Unlock the phone and tap Allow on the USB debugging prompt.";
                if (lacks_usb_permission(e.state))
                    return "This computer has no permission to use the phone over USB. Add the "
                           "udev rules for Android phones, then unplug and reconnect it.";
                return fmt::format("The phone is {}. Reconnect it and try again.", e.state);
            },
            [](const AdbError::Failed& e) -> std::string { return e.text; },
            [](const AdbError::NoPairing&) -> std::string {
                return "Pairing phones and finding them on the network need adb from Android "
                       "platform-tools 30 or newer. Connecting with IP address and port works with "
                       "this adb.";
            },
        },
        error.value);
}

// Only the two missing-tool cases differ from `adb_error`; they drop the Doctor hint, and every
// other alternative gets the same text.
std::string adb_error_in_doctor(const AdbError& error) {
    if (error.is<AdbError::AdbMissing>()) return adb_missing;
    if (error.is<AdbError::ScrcpyMissing>()) return scrcpy_missing;
    return adb_error(error);
}

// Any tool other than `Tool::Adb` gets the scrcpy advice. With a runtime folder of /data/runtime
// and the adb tool this yields "Install adb from your distribution's packages; Pocketglass looks
// for it in its own folder, in /data/runtime, in /usr/local/bin and on PATH."; without one, the
// middle folder is left out.
std::string missing_tool_advice(Tool tool, const std::optional<std::filesystem::path>& runtime) {
    const char* install = tool == Tool::Adb ? "Install adb from your distribution's packages"
                                            : "Install scrcpy 4.0 or newer";
    std::string folders = "in its own folder, ";
    if (runtime) folders += fmt::format("in {}, ", text::decode_lossy(runtime->string()));
    return fmt::format("{}; Pocketglass looks for it {}in /usr/local/bin and on PATH.", install,
                       folders);
}

// Exact, case-sensitive comparison against the two adb states; any other spelling counts as not
// waiting.
bool awaits_allow(std::string_view state) {
    return state == "unauthorized" || state == "authorizing";
}

std::string pair_error(const PairError& error) {
    static constexpr const char* keep_open =
        "Pairing didn't work. Keep the pairing dialog open on the phone and make sure both are "
        "on the same Wi-Fi.";
    return std::visit(
        Overloaded{
            [](const PairError::Adb& e) { return adb_error(e.error); },
            [](const PairError::InvalidAddress&) -> std::string {
                return "Enter the IP address and port from the pairing dialog, like "
                       "192.168.1.42:41234.";
            },
            [](const PairError::InvalidCode&) -> std::string {
                return "Enter the six-digit Wi-Fi pairing code shown on the phone.";
            },
            [](const PairError::Refused& e) -> std::string {
                // The wrong-password test runs on the lower-cased text and comes before the empty
                // check. An empty text gives the pairing advice alone, and a text such as
                // "timeout" is appended in brackets after "...same Wi-Fi.".
                if (text::to_lower(e.text).find("wrong password") != std::string::npos)
                    return "The phone refused the code. Codes change every time the dialog "
                           "opens: try again with the code shown now.";
                if (e.text.empty()) return keep_open;
                return fmt::format("{} ({})", keep_open, e.text);
            },
            [](const PairError::QrExpired&) -> std::string {
                return "The QR code expired before it was scanned. Make a new one and scan it "
                       "within 3 minutes.";
            },
            [](const PairError::Cancelled&) -> std::string { return "Pairing cancelled."; },
            [](const PairError::NotReachable& e) -> std::string {
                return fmt::format(
                    "Paired with {}, but couldn't open the connection. On the phone's Wireless "
                    "debugging screen, copy the IP address & Port and enter it under \"Connect "
                    "with IP address and port\".",
                    e.host);
            },
        },
        error.value);
}

std::string launch_error(const LaunchError& error) {
    return std::visit(
        Overloaded{
            [](const LaunchError::Adb& e) { return adb_error(e.error); },
            [](const LaunchError::NoSessionStarted& e) -> std::string {
                // One attempt reads as a single failure; any other count is spelled out, so 3
                // gives "...right away on all 3 attempts...".
                if (e.attempts == 1)
                    return "scrcpy closed right away. Open Doctor to check the phone and tools.";
                return fmt::format(
                    "scrcpy closed right away on all {} attempts. Open Doctor to check the phone "
                    "and tools.",
                    e.attempts);
            },
            [](const LaunchError::RecordingFolder& e) {
                return fmt::format("Could not prepare the recording folder: {}", e.text);
            },
            [](const LaunchError::EngineTooOld& e) {
                return fmt::format(
                    "scrcpy {} is too old: Pocketglass needs 4.0 or newer. Open Doctor for help.",
                    e.version);
            },
        },
        error.value);
}

// Any mode other than `Mode::Camera` reads "Session started". With `fell_back` set, attempt 2 of 3
// and Camera, the text is "Camera opened after finding safer settings (attempt 2 of 3)."; a
// recording path then appends " Recording to <path>.".
std::string launch_ok(const LaunchResult& result, Mode mode) {
    const char* label = mode == Mode::Camera ? "Camera opened" : "Session started";
    std::string message = result.fell_back
                              ? fmt::format("{} after finding safer settings (attempt {} of {}).",
                                            label, result.attempt, result.attempts)
                              : fmt::format("{}.", label);
    if (result.recording_path)
        message +=
            fmt::format(" Recording to {}.", text::decode_lossy(result.recording_path->string()));
    return message;
}

// The learned-settings wording is the default, so its case only breaks out. The system's text from
// `error.message()` completes the sentence, as in "Could not save your remembered phones:
// <reason>.".
std::string save_failed(SavedFile file, const std::error_code& error) {
    const char* what = "the settings that worked on this phone";
    switch (file) {
    case SavedFile::Settings: what = "your settings"; break;
    case SavedFile::RememberedPhones: what = "your remembered phones"; break;
    case SavedFile::LearnedSettings: break;
    }
    return fmt::format("Could not save {}: {}.", what, error.message());
}

}  // namespace strings
