// Files of the data folder: whole-file reads that never fail loudly, and writes that replace a
// file atomically (through "<file>.tmp" and a rename), so that a full disk never destroys one.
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

// The whole file, or nothing when it cannot be read (missing, not a regular file, no permission).
std::optional<std::string> read_bytes(const std::filesystem::path& path);

// Creates the parent folder and its missing ancestors (0777 before the umask), writes `bytes`
// to the path with ".tmp" appended, made anew so that nothing placed there in advance (a link
// to another file) is written through, and renames that over `path`, so that a reader sees
// either the old or the new file whole. The error is the first failing step's; the temporary
// file is removed on every failure.
std::expected<void, std::error_code> replace(const std::filesystem::path& path,
                                             std::string_view bytes);

}  // namespace store_file
