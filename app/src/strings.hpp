// The sentences the user reads for the phone library's error values, and the launch success text.
#pragma once

#include <string>

#include "model.hpp"

namespace strings {

std::string adb_error(const AdbError& error);
std::string pair_error(const PairError& error);
// "Session started." or "Camera opened.", the attempt when safer settings were needed, and the
// recording path.
std::string launch_ok(const LaunchResult& result, Mode mode);

}  // namespace strings
