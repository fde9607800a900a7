// Files of the data folder: whole-file reads that never fail loudly, and writes that either
// replace a store atomically (through "<file>.tmp" and a rename) or overwrite a file in place.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace store_file {

// `name` inside `paths::data_dir()`; nothing without a data folder.
std::optional<std::filesystem::path> data_file(std::string_view name);

// The whole file, or nothing when it cannot be read (missing, a folder, no permission).
std::optional<std::string> read_bytes(const std::filesystem::path& path);

// Creates the parent folder and its missing ancestors (0777 before the umask), writes `bytes`
// to the path with ".tmp" appended and renames that over `path`, so that a reader sees either
// the old or the new file whole. The error is the first failing step's.
std::expected<void, std::error_code> replace(const std::filesystem::path& path,
                                             std::string_view bytes);

// Creates the parent folder (a failure there is left to the write to report) and overwrites
// `path` directly, for files whose readers cope with a torn write.
std::expected<void, std::error_code> overwrite(const std::filesystem::path& path,
                                               std::string_view bytes);

}  // namespace store_file
