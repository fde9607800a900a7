// The background jobs: each blocks on the phone library and returns a value or a sentence.
#include "jobs.hpp"

#include <fmt/format.h>

#include "adb.hpp"
#include "process.hpp"
#include "strings.hpp"
#include "text.hpp"
#include "wireless.hpp"

namespace {

// Maps a library result to an outcome, turning its AdbError into the user's sentence.
template <class T>
tasks::Outcome<T> or_adb_text(std::expected<T, AdbError> result) {
    if (!result) return std::unexpected(strings::adb_error(result.error()));
    return std::move(*result);
}

// adb's words end a sentence, as the program's own do.
std::string as_sentence(std::string text) {
    // Example: "device offline" becomes "device offline.", while "Done!" and the empty string stay
    // as they are.
    if (!text.empty() && !text.ends_with('.') && !text.ends_with('!') && !text.ends_with('?'))
        text += '.';
    return text;
}

// Whether pairing is advice worth giving after a failed connect: not without adb, nor when no
// phone was reached because its name did not resolve.
bool pairing_may_help(const AdbError& error) {
    if (error.is<AdbError::AdbMissing>()) return false;
    const auto* failed = error.get_if<AdbError::Failed>();
    // Any error other than a failure, or a failure whose host did resolve, still earns the hint.
    return !failed || !wireless::host_unresolved(failed->text);
}

// A failed Wi-Fi job's sentence, and `hint` as a sentence of its own.
std::string wifi_failure(const AdbError& error, const char* hint = nullptr) {
    std::string text = as_sentence(strings::adb_error(error));
    if (!hint) return text;
    // With an empty error sentence, the hint alone is shown.
    if (text.empty()) return hint;
    return fmt::format("{} {}", text, hint);
}

// Connects and names the result "Connected to {}."; a failure is followed by `pairing_hint`
// where pairing may help.
tasks::Outcome<WifiOutcome> connect_with(const std::string& address,
                                         std::optional<std::string> name,
                                         const char* pairing_hint) {
    auto connected = wireless::connect(address);
    if (!connected) {
        const AdbError& error = connected.error();
        return std::unexpected(
            wifi_failure(error, pairing_may_help(error) ? pairing_hint : nullptr));
    }
    // The address the connect returned is the one named and remembered, not necessarily the
    // `address` asked for.
    return WifiOutcome{fmt::format("Connected to {}.", *connected),
                       RememberWifi{*connected, std::move(name)}};
}

}  // namespace

ToolCheck check_tool(Tool tool, std::string_view argument) {
    auto resolved = paths::resolve(tool);
    // An unresolved tool gives an all-empty check. A run that fails or prints nothing gives a path
    // with no version.
    if (!resolved) return {};
    process::Command command{.program = resolved->path, .args = {std::string(argument)}};
    auto output = process::output_text(std::move(command), jobs::version_limit);
    auto line = output ? text::first_line(*output) : std::nullopt;
    return ToolCheck{.path = resolved->path.string(),
                     .version = line ? std::optional<std::string>(*line) : std::nullopt,
                     .source = resolved->source};
}

tasks::Outcome<WifiOutcome> paired_outcome(const std::expected<std::string, PairError>& result) {
    if (!result) return std::unexpected(strings::pair_error(result.error()));
    const std::string& address = *result;
    WifiOutcome outcome{
        fmt::format("Paired and connected ({}). Next time it connects with one click.", address)};
    // A service name instead of host:port cannot be reconnected by address later.
    if (wireless::normalize_address(address) == address) outcome.remember = RememberWifi{address};
    return outcome;
}

namespace jobs {

// Failed connects are dropped without a sentence: the result lists only the addresses that
// connected, and the job never fails.
tasks::Outcome<std::vector<std::string>> reconnect(const std::vector<std::string>& addresses) {
    std::vector<std::string> connected;
    for (const auto& address : addresses)
        if (wireless::connect(address)) connected.push_back(address);
    return connected;
}

tasks::Outcome<std::vector<DeviceInfo>> list_phones() { return or_adb_text(adb::list_devices()); }

tasks::Outcome<Discovery> discover(const std::optional<ToolStamp>& without_pairing) {
    auto adb = paths::stamp(Tool::Adb);
    // A found adb matching the stamp already known to lack pairing is not asked again, and the
    // stamp is reported anew. When no adb is found, discovery still asks.
    if (adb && adb == without_pairing) return Discovery{.adb_without_pairing = std::move(adb)};
    auto services = pairing::mdns_services();
    // A NoPairing answer is not an error: it records this adb's stamp, so the view stops asking
    // until the stamp changes.
    if (!services && services.error().is<AdbError::NoPairing>())
        return Discovery{.adb_without_pairing = std::move(adb)};
    auto found = or_adb_text(std::move(services));
    if (!found) return std::unexpected(std::move(found.error()));
    return Discovery{.services = std::move(*found)};
}

tasks::Outcome<std::vector<BatteryLevel>> battery_levels(const std::vector<std::string>& serials) {
    std::vector<BatteryLevel> levels;
    // Phones whose level cannot be read are left out instead of failing the job.
    for (const auto& serial : serials)
        if (auto level = adb::battery_level(serial)) levels.emplace_back(serial, *level);
    return levels;
}

tasks::Outcome<DoctorReport> doctor() {
    DoctorReport report{.adb = check_tool(Tool::Adb, "version"),
                        .scrcpy = check_tool(Tool::Scrcpy, "--version")};
    auto listed = adb::list_devices();
    // A listing error becomes the report's text, so the Doctor report is always returned.
    if (listed) report.devices = std::move(*listed);
    else report.devices = strings::adb_error_in_doctor(listed.error());
    return report;
}

tasks::Outcome<LaunchResult> launch(const LaunchConfig& config, SessionLock& sessions) {
    auto guard = sessions.lock();
    // When the lock cannot be taken, the launch fails with the fixed sentence rather than touching
    // the sessions.
    if (!guard) return std::unexpected(std::string(sessions_unavailable));
    auto launched = (*guard)->launch(config);
    if (!launched) return std::unexpected(strings::launch_error(launched.error()));
    return std::move(*launched);
}

tasks::Outcome<DeviceProfile> inspect(const std::string& serial) {
    return or_adb_text(adb::inspect_device(serial));
}

tasks::Outcome<WifiOutcome> connect_address(const std::string& address, bool adb_can_pair) {
    // An adb that cannot pair leaves the page without a QR code or pairing code to point at.
    return connect_with(address, std::nullopt,
                        adb_can_pair ? "On Android 11 and newer, pair the phone first with the QR "
                                       "code or pairing code above."
                                     : "On Android 11 and newer, pair the phone first: that needs "
                                       "adb from Android platform-tools 30 or newer.");
}

tasks::Outcome<WifiOutcome> disconnect(const std::string& address) {
    auto done = wireless::disconnect(address);
    if (!done) return std::unexpected(wifi_failure(done.error()));
    return WifiOutcome{"Disconnected."};
}

tasks::Outcome<WifiOutcome> move_to_wifi(const std::string& serial,
                                         std::optional<std::string> name) {
    auto address = wireless::switch_to_wifi(serial);
    // The remembered address is the one the switch reports, carrying the phone's name when one was
    // given.
    if (!address) return std::unexpected(wifi_failure(address.error()));
    return WifiOutcome{
        fmt::format("Connected over Wi-Fi at {}. You can unplug the cable.", *address),
        RememberWifi{*address, std::move(name)}};
}

tasks::Outcome<WifiOutcome> connect_discovered(const std::string& address) {
    return connect_with(address, std::nullopt,
                        "If this phone hasn't been paired with this computer yet, pair it above "
                        "first.");
}

tasks::Outcome<WifiOutcome> connect_remembered(const std::string& address,
                                               std::optional<std::string> name) {
    // A remembered phone was reached before, so a failure carries no pairing hint.
    return connect_with(address, std::move(name), nullptr);
}

tasks::Outcome<WifiOutcome> pair_code(const std::string& address, const std::string& code) {
    return paired_outcome(pairing::pair_with_code(address, code));
}

tasks::Outcome<WifiOutcome> pair_qr(const QrSession& session, const std::atomic<bool>& cancel,
                                    const pairing::Pace& pace) {
    return paired_outcome(pairing::pair_with_qr(session, cancel, qr_pairing_limit, pace));
}

tasks::Outcome<Nothing> stop(const std::string& serial, SessionLock& sessions) {
    // When the lock cannot be taken, the stop is skipped, yet the job still reports success.
    if (auto guard = sessions.lock()) (*guard)->stop(serial);
    return Nothing{};
}

}  // namespace jobs
