// The sentences the user reads for the phone library's error values, and the launch success text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "model.hpp"
#include "paths.hpp"

// The files that keep the user's choices, as a failed save names them.
enum class SavedFile : std::uint8_t { Settings, RememberedPhones, LearnedSettings };

namespace strings {

std::string adb_error(const AdbError& error);
// `adb_error` for the Doctor page itself: a missing tool is named without sending the user there.
std::string adb_error_in_doctor(const AdbError& error);
// What to install for a missing tool, and where the lookup searches (`runtime` is the data
// folder's runtime folder, when there is one).
std::string missing_tool_advice(Tool tool, const std::optional<std::filesystem::path>& runtime);
// Whether a phone in this state waits for the user to tap Allow: adb lists a phone whose prompt
// is open as "authorizing" until the user answers, and a refused one as "unauthorized".
bool awaits_allow(std::string_view state);
std::string pair_error(const PairError& error);
// Why a launch failed.
std::string launch_error(const LaunchError& error);
// "Session started." or "Camera opened.", the attempt when safer settings were needed, and the
// recording path.
std::string launch_ok(const LaunchResult& result, Mode mode);
// "Could not save your settings: No space left on device." and its like for the other files, with
// the system's reason.
std::string save_failed(SavedFile file, const std::error_code& error);

}  // namespace strings
