// Files of the data folder: bounded whole-file reads that never fail loudly, and writes that
// replace a file atomically (through "<file>.tmp" and a rename), so that a full disk never
// destroys one. A store's save also keeps a damaged file aside instead of losing it.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace store_file {

// Larger files are not ours (a thousand phones in every mode stay far below it) and are refused
// unread, so that no file can hold up the window or a launch.
inline constexpr std::size_t max_bytes = 1 << 20;

// What a save may do with what it finds at a store's path.
enum class Standing {
    Clear,    // nothing worth keeping: no file, no regular file, or one that was understood
    Refused,  // a file its permissions keep from us: never replaced, since we cannot see it
    Damaged,  // a file that could not be read whole or understood: kept aside, then replaced
};

struct Contents {
    std::optional<std::string> bytes;  // the whole file, when it could be read
    Standing standing = Standing::Clear;
};

// `name` inside `paths::data_dir()`; nothing without a data folder.
std::optional<std::filesystem::path> data_file(std::string_view name);

// The whole file when it is a regular file of at most `max_bytes`.
Contents read(const std::filesystem::path& path);
// The bytes of `read`, or nothing.
std::optional<std::string> read_bytes(const std::filesystem::path& path);

// A store's content and how its file stands.
template <class T>
struct Loaded {
    T value;
    Standing standing;
};

// Reads the file and parses it with `parse` (bytes to an optional or an expected of T); a file
// that does not parse stands Damaged. The value is `T{}` unless the file was understood.
template <class T, class Parse>
Loaded<T> load(const std::filesystem::path& path, Parse parse) {
    Contents file = read(path);
    if (!file.bytes) return {T{}, file.standing};
    auto parsed = parse(*file.bytes);
    if (!parsed) return {T{}, Standing::Damaged};
    return {T(std::move(*parsed)), Standing::Clear};
}

// Gets one line for the user; empty means standard error.
using Report = std::function<void(const std::string& line)>;

// Creates the parent folder and its missing ancestors (0700), writes `bytes` to the path with
// ".tmp" appended (0600), made anew so that nothing placed there in advance (a link to another
// file) is written through, and renames that over `path`, so that a reader sees either the old
// or the new file whole. The error is the first failing step's; the temporary
// file is removed on every failure.
[[nodiscard]] std::expected<void, std::error_code> replace(const std::filesystem::path& path,
                                                           std::string_view bytes);

// A store's save, given how its file stood when read: a Refused file is left alone and the
// save fails; a Damaged one is renamed to "<name>.broken" (replacing an older one) just before
// the new file takes its place, and `report` gets one line saying where it went.
[[nodiscard]] std::expected<void, std::error_code> save(const std::filesystem::path& path,
                                                        std::string_view bytes, Standing before,
                                                        const Report& report);

}  // namespace store_file
