/*
 * Checks the store that keeps the launch settings that last worked, one entry per serial and mode,
 * in a JSON file. `remember` rewrites the whole file in a fixed, key-sorted layout and replaces
 * only the entry under `key(serial, mode)`. `read` accepts extra members and any member order, but
 * any type, range, duplicate or encoding fault anywhere makes the whole file read as empty. `load`
 * also drops entries learned on another phone and entries whose limits the mode pages do not
 * offer. Each case works in its own temporary folder.
 */
#include <gtest/gtest.h>

#include "profile_store.hpp"
#include "test_support.hpp"

namespace {

using test_support::read_file;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;

// Only serial, mode, size, frame rate, codec and audio reach the file; title, stay_awake and
// gamepad never appear in the written layout.
LaunchConfig launched(std::string serial, Mode mode, std::uint32_t size, std::uint32_t fps,
                      Codec codec, bool audio) {
    return LaunchConfig{.serial = std::move(serial),
                        .mode = mode,
                        .max_size = size,
                        .max_fps = fps,
                        .codec = codec,
                        .audio = audio,
                        .stay_awake = true,
                        .window_title = "ignored",
                        .gamepad = true};
}

TEST(ProfileStore, KeyJoinsSerialAndModeWithAUnitSeparator) {
    // The key is the serial, byte 0x1F, then the lowercase mode name. An empty serial still gives
    // the separator.
    EXPECT_EQ(ProfileStore::key("10.0.0.2:5555", Mode::Camera),
              "10.0.0.2:5555\x1f"
              "camera");
    EXPECT_EQ(ProfileStore::key("", Mode::Mirror),
              "\x1f"
              "mirror");
}

TEST(ProfileStore, RememberReplacesOnlyItsOwnEntryAndWritesTheExactLayout) {
    TempDir folder;
    ProfileStore store{folder / "data/Pocketglass/learned-profiles.json"};
    const ListedAs pixel{"Pixel_7_Pro", "cheetah"};
    ASSERT_TRUE(store.remember(launched("A", Mode::Mirror, 1920, 60, Codec::H265, true), pixel));
    ASSERT_TRUE(store.remember(launched("A", Mode::Camera, 1280, 30, Codec::H264, false), {}));
    ASSERT_TRUE(
        store.remember(launched("10.0.0.2:5555", Mode::Game, 0, 0, Codec::Av1, true), pixel));
    ASSERT_TRUE(store.remember(launched("A", Mode::Mirror, 1280, 30, Codec::H264, false), {}));
    EXPECT_EQ(read_file(store.path), R"({
  "profiles": {
    "10.0.0.2:5555\u001fgame": {
      "maxSize": 0,
      "maxFps": 0,
      "codec": "av1",
      "audio": true,
      "model": "Pixel_7_Pro",
      "device": "cheetah"
    },
    "A\u001fcamera": {
      "maxSize": 1280,
      "maxFps": 30,
      "codec": "h264",
      "audio": false
    },
    "A\u001fmirror": {
      "maxSize": 1280,
      "maxFps": 30,
      "codec": "h264",
      "audio": false
    }
  }
})");
    // Loading matches the serial exactly ("a" is not "A") and also needs the mode.
    EXPECT_EQ(store.load("A", Mode::Camera, pixel), (LearnedProfile{1280, 30, "h264", false}));
    EXPECT_EQ(store.load("A", Mode::Desktop, pixel), std::nullopt);
    EXPECT_EQ(store.load("a", Mode::Camera, pixel), std::nullopt);
    // Three entries remain, since the fourth call replaced one rather than adding.
    EXPECT_EQ(store.read().profiles.size(), 3u);
}

// Lenient cases: surrounding whitespace, any member order, unknown members, and an unknown
// top-level "v". A repeated profile key keeps the later entry, and codec text is kept unchecked
// ("x", "vp9"). Sizes reach 4294967295, a null model counts as absent, and a long model is cut to
// phone_text_max. Strict cases: a missing member, a wrong type or sign, 4294967296, 1920.0, a
// repeated member, trailing text, a null or array "profiles", or a broken UTF-8 byte each empty
// the whole file.
TEST(ProfileStore, ReadsLenientlyButAnyViolationEmptiesTheWholeFile) {
    using Profiles = std::map<std::string, LearnedProfile>;
    auto doc = [](std::string profile) {
        // Wraps one profile under the key "S", separator, "mirror".
        return R"({"profiles":{"S\u001fmirror":)" + profile + "}}";
    };
    const std::string good = R"({"maxSize":1920,"maxFps":60,"codec":"h264","audio":true})";
    const Profiles one{{"S\x1fmirror", {1920, 60, "h264", true}}};
    struct Case {
        std::string file;
        Profiles expected;
    };
    const std::vector<Case> cases{
        {doc(good), one},
        {"{}", {}},
        {R"({"profiles":{}})", {}},
        {" \n" + doc(R"({"audio":true,"codec":"h264","maxFps":60,"maxSize":1920,"x":[1]})") +
             "\n\n",
         one},
        {R"({"v":1,"profiles":{"S\u001fmirror":{"maxSize":1,"maxFps":1,"codec":"x","audio":false},)"
         R"("S\u001fmirror":)" +
             good + "}}",
         one},
        {doc(R"({"maxSize":4294967295,"maxFps":0,"codec":"vp9","audio":false})"),
         {{"S\x1fmirror", {4294967295u, 0, "vp9", false}}}},
        // The phone a profile was learned on; a name longer than a listing gives is cut as the
        // listing cuts it.
        {doc(R"({"maxSize":1920,"maxFps":60,"codec":"h264","audio":true,"model":"SM_J500F",)"
             R"("device":"j5lte"})"),
         {{"S\x1fmirror", {1920, 60, "h264", true, {"SM_J500F", "j5lte"}}}}},
        {doc(R"({"maxSize":1920,"maxFps":60,"codec":"h264","audio":true,"model":null,"device":"d"})"),
         {{"S\x1fmirror", {1920, 60, "h264", true, {std::nullopt, "d"}}}}},
        {doc(R"({"maxSize":1920,"maxFps":60,"codec":"h264","audio":true,"model":")" +
             std::string(300, 'm') + R"("})"),
         {{"S\x1fmirror", {1920, 60, "h264", true, {std::string(phone_text_max, 'm')}}}}},
        // Each of these is invalid as a whole.
        {doc(R"({"maxSize":1920,"maxFps":60,"codec":"h264"})"), {}},
        {doc(R"({"maxSize":-1,"maxFps":60,"codec":"h264","audio":true})"), {}},
        {doc(R"({"maxSize":4294967296,"maxFps":60,"codec":"h264","audio":true})"), {}},
        {doc(R"({"maxSize":1920.0,"maxFps":60,"codec":"h264","audio":true})"), {}},
        {doc(R"({"maxSize":1920,"maxFps":"60","codec":"h264","audio":true})"), {}},
        {doc(R"({"maxSize":1920,"maxFps":60,"codec":264,"audio":true})"), {}},
        {doc(R"({"maxSize":1920,"maxFps":60,"codec":"h264","audio":1})"), {}},
        {doc(R"({"maxSize":1920,"maxSize":1920,"maxFps":60,"codec":"h264","audio":true})"), {}},
        {doc(R"({"maxSize":1920,"maxFps":60,"codec":"h264","audio":true,"model":7})"), {}},
        {doc(R"({"maxSize":1920,"maxFps":60,"codec":"h264","audio":true,"device":"a",)"
             R"("device":"b"})"),
         {}},
        {doc(good) + R"(,{"profiles":{}})", {}},
        {R"({"profiles":{},"profiles":{}})", {}},
        {R"({"profiles":null})", {}},
        {R"({"profiles":[]})", {}},
        {doc(R"({"maxSize":1920,"maxFps":60,"codec":"h)"
             "\xC3"
             R"(","audio":true})"),
         {}},
        {"null", {}},
    };
    for (const auto& c : cases) {
        TempDir folder;
        ProfileStore store{folder / "learned-profiles.json"};
        write_file(store.path, c.file);
        EXPECT_EQ(store.read().profiles, c.expected) << c.file;
    }
}

// `remember` keeps other valid entries but drops their unknown members and the unknown top-level
// member. A file that reads as invalid (a profile without "audio", or not JSON) is replaced by one
// holding only the new entry.
TEST(ProfileStore, RememberDropsUnknownMembersAndReplacesAnInvalidFile) {
    struct Case {
        std::string before;
        std::vector<std::string> keys_after;
    };
    const std::vector<Case> cases{
        {R"({"profiles":{"B\u001fgame":{"maxSize":1,"maxFps":2,"codec":"vp9","audio":true,)"
         R"("seen":1}},"extra":true})",
         {"A\x1fmirror", "B\x1fgame"}},
        {R"({"profiles":{"B\u001fgame":{"maxSize":1,"maxFps":2,"codec":"vp9"}}})", {"A\x1fmirror"}},
        {"not json", {"A\x1fmirror"}},
    };
    for (const auto& c : cases) {
        TempDir folder;
        ProfileStore store{folder / "learned-profiles.json"};
        write_file(store.path, c.before);
        ASSERT_TRUE(store.remember(launched("A", Mode::Mirror, 1920, 60, Codec::H264, true), {}));
        std::string after = read_file(store.path);
        EXPECT_EQ(after.find("seen"), std::string::npos);
        EXPECT_EQ(after.find("extra"), std::string::npos);
        std::vector<std::string> keys;
        for (const auto& [key, profile] : store.read().profiles) keys.push_back(key);
        EXPECT_EQ(keys, c.keys_after) << c.before;
    }
    // The unusable codec text is kept as it was.
    TempDir folder;
    ProfileStore store{folder / "learned-profiles.json"};
    write_file(store.path, cases[0].before);
    ASSERT_TRUE(store.remember(launched("A", Mode::Mirror, 1920, 60, Codec::H264, true), {}));
    // An entry the call did not touch is rewritten with its codec text "vp9" as read.
    EXPECT_EQ(store.read().profiles.at(ProfileStore::key("B", Mode::Game)),
              (LearnedProfile{1, 2, "vp9", true}));
}

// Wi-Fi addresses are reused: settings learned on one phone are not given to another that comes
// at the same serial later, and that phone's first success replaces them.
TEST(ProfileStore, LoadGivesAProfileOnlyToThePhoneItWasLearnedOn) {
    // Each phone is given as its model name, then its device name.
    const ListedAs pixel{"Pixel_7_Pro", "cheetah"};
    const ListedAs samsung{"SM_J500F", "j5lte"};
    struct Case {
        const char* name;
        ListedAs learned_on, now;
        bool used;
    };
    // A profile is used only when both stored names equal the phone's, or when it was stored
    // without names. A phone now listed without names does not get a profile stored with them.
    const Case cases[] = {
        {"the same phone", pixel, pixel, true},
        {"another model and device", pixel, samsung, false},
        {"another device of the model", pixel, {"Pixel_7_Pro", "panther"}, false},
        {"another model on the device", pixel, {"Pixel_7", "cheetah"}, false},
        {"a phone listed without names", pixel, {}, false},
        {"a phone listed without a model", pixel, {std::nullopt, "cheetah"}, false},
        {"learned on a phone listed without names", {}, samsung, true},
    };
    for (const auto& c : cases) {
        TempDir folder;
        ProfileStore store{folder / "learned-profiles.json"};
        ASSERT_TRUE(store.remember(
            launched("127.0.0.1:5555", Mode::Mirror, 1600, 60, Codec::H264, true), c.learned_on));
        auto loaded = store.load("127.0.0.1:5555", Mode::Mirror, c.now);
        EXPECT_EQ(loaded.has_value(), c.used) << c.name;
        if (loaded) {
            EXPECT_EQ(loaded->phone, c.learned_on) << c.name;
        }
    }

    TempDir folder;
    ProfileStore store{folder / "learned-profiles.json"};
    ASSERT_TRUE(store.remember(launched("S", Mode::Mirror, 1600, 60, Codec::H264, true), pixel));
    // The same serial and mode from another phone replaces the entry, so the first phone then gets
    // nothing.
    ASSERT_TRUE(store.remember(launched("S", Mode::Mirror, 1280, 30, Codec::H264, false), samsung));
    EXPECT_EQ(store.load("S", Mode::Mirror, samsung),
              (LearnedProfile{1280, 30, "h264", false, samsung}));
    EXPECT_EQ(store.load("S", Mode::Mirror, pixel), std::nullopt);
}

// A file of a version that named no phone reads as before, and its profiles are taken as those
// of whichever phone is at their serial; a later write keeps them as they were.
TEST(ProfileStore, ProfilesThatNameNoPhoneStayUsableAndUnchanged) {
    const std::string old_file = R"({
  "profiles": {
    "127.0.0.1:5555\u001fmirror": {
      "maxSize": 1600,
      "maxFps": 60,
      "codec": "h264",
      "audio": true
    }
  }
})";
    TempDir folder;
    ProfileStore store{folder / "learned-profiles.json"};
    write_file(store.path, old_file);
    const LearnedProfile learned{1600, 60, "h264", true};
    // Stored without names, the profile is given to any phone at that serial, even one listed
    // without names.
    EXPECT_EQ(store.load("127.0.0.1:5555", Mode::Mirror, {"SM_J500F", "j5lte"}), learned);
    EXPECT_EQ(store.load("127.0.0.1:5555", Mode::Mirror, {}), learned);

    // Writing another key leaves the old entry as it was: no names are added and the layout is the
    // same.
    ASSERT_TRUE(store.remember(launched("B", Mode::Camera, 1920, 30, Codec::H264, false),
                               {"Pixel_7_Pro", "cheetah"}));
    EXPECT_NE(read_file(store.path).find(R"(
    "127.0.0.1:5555\u001fmirror": {
      "maxSize": 1600,
      "maxFps": 60,
      "codec": "h264",
      "audio": true
    },)"),
              std::string::npos)
        << read_file(store.path);
}

// The mode pages offer some sizes and frame rates: a profile with a limit outside them (a file
// changed by hand, another version's) is not used, the file stays as it is until that phone's
// next success replaces the profile.
TEST(ProfileStore, LoadIgnoresProfilesWithLimitsThePagesDoNotOffer) {
    struct Case {
        std::uint32_t size, fps;
        bool used;
    };
    // From these cases: sizes 0, 720, 1280, 1600 and 1920 with rates 30, 60, 90 and 120 are used.
    // 1024, rate 0, rate 25 and 4294967295 are not. Size 0 is allowed, but rate 0 is not.
    const Case cases[] = {
        {720, 30, true},
        {1280, 60, true},
        {1600, 90, true},
        {1920, 120, true},
        {0, 60, true},
        {1024, 60, false},
        {1920, 0, false},
        {1920, 4294967295u, false},
        {4294967295u, 60, false},
        {1920, 25, false},
    };
    for (const auto& c : cases) {
        TempDir folder;
        ProfileStore store{folder / "learned-profiles.json"};
        ASSERT_TRUE(
            store.remember(launched("S", Mode::Game, c.size, c.fps, Codec::H264, false), {}));
        EXPECT_EQ(store.load("S", Mode::Game, {}).has_value(), c.used) << c.size << " / " << c.fps;
        // The stored value stays as written even when `load` refuses it.
        EXPECT_EQ(store.read().profiles.at(ProfileStore::key("S", Mode::Game)).max_fps, c.fps);
    }
}

TEST(ProfileStore, RememberReportsAFolderThatCannotBeMade) {
    TempDir folder;
    // A regular file where the folder should go means the folder cannot be created.
    write_file(folder / "data", "a file where the folder belongs");
    ProfileStore store{folder / "data/learned-profiles.json"};
    EXPECT_FALSE(store.remember(launched("A", Mode::Mirror, 1920, 60, Codec::H264, true), {}));
    // The failed call leaves nothing behind, so reading gives an empty store file.
    EXPECT_EQ(store.read(), StoreFile{});
}

TEST(ProfileStore, LivesInTheDataFolderOnlyWithAHome) {
    TempDir folder;
    {
        ScopedEnv home("HOME", (folder / "home").string());
        ScopedEnv data("XDG_DATA_HOME", (folder / "xdg").string());
        auto store = ProfileStore::standard();
        ASSERT_TRUE(store);
        // The file goes under XDG_DATA_HOME, not under HOME.
        EXPECT_EQ(store->path, folder / "xdg/Pocketglass/learned-profiles.json");
    }
    ScopedEnv no_home("HOME", std::nullopt);
    // Without HOME there is no standard store.
    EXPECT_FALSE(ProfileStore::standard());
}

}  // namespace
