// The learned profiles: per phone and mode, the settings of the last session that stayed up,
// kept in "learned-profiles.json" in the data folder.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "model.hpp"
#include "store_file.hpp"

// The content of the file, by profile key.
struct StoreFile {
    std::map<std::string, LearnedProfile> profiles;
    bool operator==(const StoreFile&) const = default;
};

// The file; it caches nothing, so every call reads it again.
struct ProfileStore {
    std::filesystem::path path;
    // Told when a remember keeps a damaged file aside.
    store_file::Report report;

    // In the data folder; nothing without one.
    static std::optional<ProfileStore> standard();
    // The serial, U+001F and the mode's stored name.
    static std::string key(std::string_view serial, Mode mode);

    // Empty when the file is missing, unreadable or invalid.
    StoreFile read() const;
    // The profile of the serial and mode, unless it was learned on another phone than `phone`,
    // the one listed there now (a profile that names no phone is taken as that phone's), or it
    // holds a limit the mode pages do not offer.
    std::optional<LearnedProfile> load(std::string_view serial, Mode mode,
                                       const ListedAs& phone) const;
    // Stores the size limit, frame-rate limit, codec and sound of `config`, and the phone they
    // stayed up on, under its serial and mode, keeping every other profile; written through a
    // temporary file. A file that could not be understood is kept aside first; one that could
    // not be read for its permissions is not replaced.
    [[nodiscard]] std::expected<void, std::error_code> remember(const LaunchConfig& config,
                                                                const ListedAs& phone) const;

private:
    store_file::Loaded<StoreFile> read_file() const;
};
