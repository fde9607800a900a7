// The slow halves of the root view's work: blocking jobs that a worker thread runs, each
// turning the phone library's outcome into a value for `tick` or a sentence for the status line.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model.hpp"
#include "pairing.hpp"
#include "paths.hpp"
#include "poison_mutex.hpp"
#include "session_manager.hpp"
#include "tasks.hpp"

// The result of checking one tool for the Doctor.
struct ToolCheck {
    std::optional<std::string> path;     // display form of the resolved path
    std::optional<std::string> version;  // first line of the version output
    std::optional<ToolSource> source;
    bool operator==(const ToolCheck&) const = default;
};

// The Doctor's checks: both tools and the phone list or its error text.
struct DoctorReport {
    ToolCheck adb;
    ToolCheck scrcpy;
    std::variant<std::vector<DeviceInfo>, std::string> devices;
    bool operator==(const DoctorReport&) const = default;
};

// A phone to remember: its address and maybe its name.
struct RememberWifi {
    std::string address;
    std::optional<std::string> name;
    bool operator==(const RememberWifi&) const = default;
};

// The value of every Wi-Fi job: the success message and maybe a phone to remember.
struct WifiOutcome {
    std::string message;
    std::optional<RememberWifi> remember;
    bool operator==(const WifiOutcome&) const = default;
};

// One round of discovery: the services found, or the adb that cannot look (nor pair).
struct Discovery {
    std::vector<MdnsService> services;
    std::optional<ToolStamp> adb_without_pairing;
    bool operator==(const Discovery&) const = default;
};

using BatteryLevel = std::pair<std::string, std::uint8_t>;  // (serial, percent)
using SessionLock = PoisonMutex<SessionManager>;

// Resolves the tool and runs it with the one argument (10 s, no session environment).
ToolCheck check_tool(Tool tool, std::string_view argument);
// Both pairing jobs end here: the success message (remembering only a host:port address), or
// the pairing error's sentence.
tasks::Outcome<WifiOutcome> paired_outcome(const std::expected<std::string, PairError>& result);

namespace jobs {

inline constexpr std::chrono::seconds version_limit{10};
inline constexpr std::chrono::seconds qr_pairing_limit{180};
inline constexpr const char* sessions_unavailable = "session state is unavailable";

tasks::Outcome<std::vector<std::string>> reconnect(const std::vector<std::string>& addresses);
tasks::Outcome<std::vector<DeviceInfo>> list_phones();
// An adb stamped `without_pairing` is not asked again: the same answer would come.
tasks::Outcome<Discovery> discover(const std::optional<ToolStamp>& without_pairing);
tasks::Outcome<std::vector<BatteryLevel>> battery_levels(const std::vector<std::string>& serials);
tasks::Outcome<DoctorReport> doctor();
tasks::Outcome<LaunchResult> launch(const LaunchConfig& config, SessionLock& sessions);
tasks::Outcome<DeviceProfile> inspect(const std::string& serial);
// `adb_can_pair`: whether the hint after a failure may point at the page's pairing.
tasks::Outcome<WifiOutcome> connect_address(const std::string& address, bool adb_can_pair);
tasks::Outcome<WifiOutcome> disconnect(const std::string& address);
tasks::Outcome<WifiOutcome> move_to_wifi(const std::string& serial,
                                         std::optional<std::string> name);
tasks::Outcome<WifiOutcome> connect_discovered(const std::string& address);
tasks::Outcome<WifiOutcome> connect_remembered(const std::string& address,
                                               std::optional<std::string> name);
tasks::Outcome<WifiOutcome> pair_code(const std::string& address, const std::string& code);
tasks::Outcome<WifiOutcome> pair_qr(const QrSession& session, const std::atomic<bool>& cancel,
                                    const pairing::Pace& pace = {});
tasks::Outcome<Nothing> stop(const std::string& serial, SessionLock& sessions);

}  // namespace jobs
