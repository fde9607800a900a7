// The sentences the user reads for the phone library's error values, and the launch success text.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "model.hpp"

// The files that keep the user's choices, as a failed save names them.
enum class SavedFile : std::uint8_t { Settings, RememberedPhones, LearnedSettings };

namespace strings {

std::string adb_error(const AdbError& error);
std::string pair_error(const PairError& error);
// "Session started." or "Camera opened.", the attempt when safer settings were needed, and the
// recording path.
std::string launch_ok(const LaunchResult& result, Mode mode);
// "Could not save your settings: No space left on device." and its like for the other files, with
// the system's reason.
std::string save_failed(SavedFile file, const std::error_code& error);

}  // namespace strings
