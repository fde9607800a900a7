// Reading and writing "learned-profiles.json".
#include "profile_store.hpp"

#include <algorithm>

#include "json.hpp"
#include "store_file.hpp"

// The four settings are required, so an entry that lacks any of them fails to read; the phone's
// model and device are optional.
template <>
struct json::Read<LearnedProfile> {
    // A name the listing gave, bounded as the listing bounds it: the file may since have changed.
    static std::optional<std::string> phone_text(json::Record& record, std::string_view key) {
        auto text = record.optional<std::optional<std::string>>(key);
        // The text is bounded only when present, so an absent name stays absent rather than
        // becoming an empty string.
        if (text) text = bounded_text(*text);
        return text;
    }
    static json::Result<LearnedProfile> from(const json::Value& value) {
        json::Record record(value);
        // Braced initialization evaluates the reads in order, from maxSize to device; the finished
        // profile then goes through `finish`, whose result is what the caller gets.
        LearnedProfile profile{.max_size = record.required<std::uint32_t>("maxSize"),
                               .max_fps = record.required<std::uint32_t>("maxFps"),
                               .codec = record.required<std::string>("codec"),
                               .audio = record.required<bool>("audio"),
                               .phone = {.model = phone_text(record, "model"),
                                         .device = phone_text(record, "device")}};
        return record.finish(std::move(profile));
    }
};

template <>
struct json::Read<StoreFile> {
    static json::Result<StoreFile> from(const json::Value& value) {
        json::Record record(value);
        // The map type itself is read, not an optional of it, so a document without "profiles"
        // yields an empty map.
        StoreFile file{.profiles = record.optional<decltype(StoreFile::profiles)>("profiles")};
        return record.finish(std::move(file));
    }
};

namespace {

// Profiles are written in the map's key order; model and device are written only when set, so a
// phone without names is stored without those keys and reads back equal.
json::Value to_json(const StoreFile& file) {
    json::Object profiles;
    for (const auto& [key, profile] : file.profiles) {
        json::Object entry{{"maxSize", profile.max_size},
                           {"maxFps", profile.max_fps},
                           {"codec", profile.codec},
                           {"audio", profile.audio}};
        if (profile.phone.model) entry.emplace_back("model", *profile.phone.model);
        if (profile.phone.device) entry.emplace_back("device", *profile.phone.device);
        profiles.emplace_back(key, std::move(entry));
    }
    return json::Object{{"profiles", std::move(profiles)}};
}

template <std::size_t N>
bool offered(const std::array<std::uint32_t, N>& limits, std::uint32_t value) {
    // A linear search, which is enough for the short tables of limits.
    return std::ranges::find(limits, value) != limits.end();
}

// Settings learned on another phone say nothing of this one; a profile that names no phone was
// written before phones were named, and nothing tells it is another phone's. A limit the pages
// do not offer was never chosen, and the engine would be started with it again and again.
bool usable(const LearnedProfile& profile, const ListedAs& phone) {
    // A profile whose phone equals a default `ListedAs` matches any phone; otherwise it must equal
    // `phone` in every field, so a stored model with no device does not match a listing that has
    // both.
    bool ours = profile.phone == ListedAs{} || profile.phone == phone;
    return ours && offered(size_limits, profile.max_size) &&
           offered(frame_rate_limits, profile.max_fps);
}

}  // namespace

std::optional<ProfileStore> ProfileStore::standard() {
    auto path = store_file::data_file("learned-profiles.json");
    // Without a data folder there is no store at all, rather than a store with an empty path.
    if (!path) return std::nullopt;
    return ProfileStore{*path};
}

std::string ProfileStore::key(std::string_view serial, Mode mode) {
    std::string key(serial);
    key += '\x1f';
    key += mode_text(mode);
    return key;
}

// Besides the content, `standing` records what the read found, and `remember` hands it to `save`.
store_file::Loaded<StoreFile> ProfileStore::read_file() const {
    return store_file::load<StoreFile>(path, json::read_document<StoreFile>);
}

// The standing is dropped here, so a missing, unreadable or invalid file all read as an empty
// store.
StoreFile ProfileStore::read() const { return read_file().value; }

std::optional<LearnedProfile> ProfileStore::load(std::string_view serial, Mode mode,
                                                 const ListedAs& phone) const {
    StoreFile file = read();
    auto entry = file.profiles.find(key(serial, mode));
    // An unusable profile is only passed over; it stays in the file until a `remember` for the
    // same key replaces it.
    if (entry == file.profiles.end() || !usable(entry->second, phone)) return std::nullopt;
    return entry->second;
}

std::expected<void, std::error_code> ProfileStore::remember(const LaunchConfig& config,
                                                            const ListedAs& phone) const {
    // The whole file is read again so that every other profile survives the save.
    auto [file, standing] = read_file();
    // `insert_or_assign` replaces an earlier profile under the same key, including the phone it
    // names; the codec is stored as text, which `learned_codec` parses back.
    file.profiles.insert_or_assign(key(config.serial, config.mode),
                                   LearnedProfile{.max_size = config.max_size,
                                                  .max_fps = config.max_fps,
                                                  .codec = std::string(codec_text(config.codec)),
                                                  .audio = config.audio,
                                                  .phone = phone});
    return store_file::save(path, json::pretty(to_json(file)), standing, report);
}
