// The user's preferences ("prefs.json", application-wide `Prefs`), the live remote
// configuration (`Live`) and the loop that keeps it fresh.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "remote_config.hpp"

namespace kit {
class App;
}

struct Prefs {
    bool menu_bar = true;
    bool auto_connect = true;

    // Writes "prefs.json" in the data folder (nothing without one); the error is the failing
    // step's.
    [[nodiscard]] std::expected<void, std::error_code> save() const;
    bool operator==(const Prefs&) const = default;
};

// The remote configuration the window shows, if any.
struct Live {
    std::optional<RemoteConfig> config;
};

namespace prefs {

inline constexpr std::chrono::seconds live_config_pause{120};

// Member by member from the file; each falls back to its default on its own.
Prefs read(const std::filesystem::path& file);
// The compact form the file holds: {"menu_bar":true,"auto_connect":true}.
std::string compact(const Prefs& prefs);

// Installs `Prefs` and `Live` from the data folder and starts the configuration loop, whose
// first fetch waits for the first frame.
void init(kit::App& app);
// The installed preferences, or the defaults while none are.
Prefs current(kit::App& app);
// Changes one preference: saves, installs and redraws every window. The change holds even when
// the save fails; the result says whether it reached the disk.
[[nodiscard]] std::expected<void, std::error_code> update_prefs(
    kit::App& app, const std::function<void(Prefs&)>& change);
// Fetch now, then again 120 s after each fetch ends, for as long as the application runs. The
// address is on the publisher's domain unless POCKETGLASS_CONFIG_URL names another (tests serve the
// document from this machine).
void start_live_config(kit::App& app);
// Installs a fetched configuration when it differs from the live one; true when it did.
bool install_fetched(kit::App& app, RemoteConfig fetched);
// The banner of the live configuration: (text, link).
std::optional<Banner> banner(kit::App& app);

}  // namespace prefs
