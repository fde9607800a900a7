#include <gtest/gtest.h>

#include "profile_store.hpp"
#include "test_support.hpp"

namespace {

using test_support::read_file;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;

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
    ASSERT_TRUE(store.remember(launched("A", Mode::Mirror, 1920, 60, Codec::H265, true)));
    ASSERT_TRUE(store.remember(launched("A", Mode::Camera, 1280, 30, Codec::H264, false)));
    ASSERT_TRUE(store.remember(launched("10.0.0.2:5555", Mode::Game, 0, 0, Codec::Av1, true)));
    ASSERT_TRUE(store.remember(launched("A", Mode::Mirror, 1280, 30, Codec::H264, false)));
    EXPECT_EQ(read_file(store.path), R"({
  "profiles": {
    "10.0.0.2:5555\u001fgame": {
      "maxSize": 0,
      "maxFps": 0,
      "codec": "av1",
      "audio": true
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
    EXPECT_EQ(store.load("A", Mode::Camera), (LearnedProfile{1280, 30, "h264", false}));
    EXPECT_EQ(store.load("A", Mode::Desktop), std::nullopt);
    EXPECT_EQ(store.load("a", Mode::Camera), std::nullopt);
    EXPECT_EQ(store.read().profiles.size(), 3u);
}

TEST(ProfileStore, ReadsLenientlyButAnyViolationEmptiesTheWholeFile) {
    using Profiles = std::map<std::string, LearnedProfile>;
    auto doc = [](std::string profile) {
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
        // Each of these is invalid as a whole.
        {doc(R"({"maxSize":1920,"maxFps":60,"codec":"h264"})"), {}},
        {doc(R"({"maxSize":-1,"maxFps":60,"codec":"h264","audio":true})"), {}},
        {doc(R"({"maxSize":4294967296,"maxFps":60,"codec":"h264","audio":true})"), {}},
        {doc(R"({"maxSize":1920.0,"maxFps":60,"codec":"h264","audio":true})"), {}},
        {doc(R"({"maxSize":1920,"maxFps":"60","codec":"h264","audio":true})"), {}},
        {doc(R"({"maxSize":1920,"maxFps":60,"codec":264,"audio":true})"), {}},
        {doc(R"({"maxSize":1920,"maxFps":60,"codec":"h264","audio":1})"), {}},
        {doc(R"({"maxSize":1920,"maxSize":1920,"maxFps":60,"codec":"h264","audio":true})"), {}},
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
        ASSERT_TRUE(store.remember(launched("A", Mode::Mirror, 1920, 60, Codec::H264, true)));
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
    ASSERT_TRUE(store.remember(launched("A", Mode::Mirror, 1920, 60, Codec::H264, true)));
    EXPECT_EQ(store.load("B", Mode::Game), (LearnedProfile{1, 2, "vp9", true}));
}

TEST(ProfileStore, RememberReportsAFolderThatCannotBeMade) {
    TempDir folder;
    write_file(folder / "data", "a file where the folder belongs");
    ProfileStore store{folder / "data/learned-profiles.json"};
    EXPECT_FALSE(store.remember(launched("A", Mode::Mirror, 1920, 60, Codec::H264, true)));
    EXPECT_EQ(store.read(), StoreFile{});
}

TEST(ProfileStore, LivesInTheDataFolderOnlyWithAHome) {
    TempDir folder;
    {
        ScopedEnv home("HOME", (folder / "home").string());
        ScopedEnv data("XDG_DATA_HOME", (folder / "xdg").string());
        auto store = ProfileStore::standard();
        ASSERT_TRUE(store);
        EXPECT_EQ(store->path, folder / "xdg/Pocketglass/learned-profiles.json");
    }
    ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_FALSE(ProfileStore::standard());
}

}  // namespace
