// "learned-profiles.json" as the store reads it from disk: any file reads without a crash, and
// remembering one profile over it keeps every profile read and adds that one.
#include "driver.hpp"
#include "profile_store.hpp"

void fuzz_one(std::string_view bytes) {
    const ProfileStore store{fuzz::scratch_folder() / "learned-profiles.json"};
    fuzz::put_file(store.path, bytes);
    StoreFile expected = store.read();

    const LaunchConfig config{.serial = "fuzz:5555", .mode = Mode::Camera, .max_size = 1920};
    const ListedAs phone{"Fuzz_Phone", "fuzz"};
    fuzz::check(store.remember(config, phone).has_value(), "remembering failed");
    expected.profiles.insert_or_assign(
        ProfileStore::key(config.serial, config.mode),
        LearnedProfile{.max_size = config.max_size,
                       .max_fps = config.max_fps,
                       .codec = std::string(codec_text(config.codec)),
                       .audio = config.audio,
                       .phone = phone});
    fuzz::check(store.read() == expected, "remembering changed other profiles");
}
