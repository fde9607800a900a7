// Where a session's recording goes: a folder per local date under the recordings root and a
// file named after the local time and the phone.
#pragma once

#include <cstddef>
#include <ctime>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "model.hpp"

namespace recording {

// The serial as a file-name part: every character other than an ASCII letter, an ASCII digit
// or "-" becomes one "_", so no path separator or dot sequence reaches the file system.
std::string safe_serial(std::string_view serial);

// File systems refuse longer names.
inline constexpr std::size_t longest_name = 255;

// "Pocketglass-{HH-MM-SS}-{safe serial}.{mp4|mkv}"; the serial's part is cut where the whole
// would be longer than `longest_name` bytes.
std::string file_name(const std::tm& local, std::string_view serial, RecordFormat format);

// Creates root/Recordings/{YYYY-MM-DD} (with missing parents) for the local time `now` and
// gives the recording file's path in it, or the system's description of the failure.
std::expected<std::filesystem::path, std::string> prepare(const std::filesystem::path& root,
                                                          std::string_view serial,
                                                          RecordFormat format, std::time_t now);

}  // namespace recording
