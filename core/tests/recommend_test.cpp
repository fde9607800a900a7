// Settings proposed per phone and mode, and how a learned profile overrides them.
#include <gtest/gtest.h>

#include "adb.hpp"

using R = Rationale;

namespace {

// Serial "S" is fixed. Audio support follows the sdk alone, true from 30 upward, so the sdk 29
// cases expect no audio and the AudioNeedsAndroid11 reason.
DeviceProfile profile(bool wireless, std::uint32_t sdk, bool h265, bool av1 = false) {
    return {.serial = "S",
            .sdk = sdk,
            .wireless = wireless,
            .audio_supported = sdk >= 30,
            .has_h265 = h265,
            .has_av1 = av1};
}

}  // namespace

TEST(Recommend, ByModeAndLink) {
    struct Case {
        std::string name;
        DeviceProfile phone;
        Mode mode;
        Recommendation expected;
    };
    // Fields left out of a designated initializer take Recommendation's own defaults. So a case
    // without .codec or .show_touches expects whatever those defaults hold, not a value chosen
    // here.
    const Case cases[] = {
        {"creator over usb with h265",
         profile(false, 33, true),
         Mode::Creator,
         {.rationale = {R::UsbFull, R::TouchesShown, R::H265Available},
          .max_size = 1920,
          .max_fps = 60,
          .audio = true,
          .stay_awake = true,
          .show_touches = true,
          .codec = Codec::H265,
          .mode = Mode::Creator,
          .kind = ProfileKind::CreatorReady}},
        {"creator without h265",
         profile(false, 33, false),
         Mode::Creator,
         {.rationale = {R::UsbFull, R::TouchesShown},
          .max_size = 1920,
          .max_fps = 60,
          .audio = true,
          .stay_awake = true,
          .show_touches = true,
          .codec = Codec::H264,
          .mode = Mode::Creator,
          .kind = ProfileKind::CreatorReady}},
        {"mirror over wifi",
         profile(true, 33, true),
         Mode::Mirror,
         {.rationale = {R::WifiLighter, R::H264Compatible},
          .max_size = 1280,
          .max_fps = 30,
          .audio = true,
          .stay_awake = true,
          .mode = Mode::Mirror,
          .kind = ProfileKind::BalancedWifi}},
        {"mirror over usb",
         profile(false, 33, false),
         Mode::Mirror,
         {.rationale = {R::UsbFull, R::H264Compatible},
          .max_size = 1920,
          .max_fps = 60,
          .audio = true,
          .stay_awake = true,
          .mode = Mode::Mirror,
          .kind = ProfileKind::FastUsb}},
        {"game on sdk 29 over usb",
         profile(false, 29, false),
         Mode::Game,
         {.rationale = {R::UsbFull, R::GameFast, R::GameInput, R::AudioNeedsAndroid11},
          .max_size = 1920,
          .max_fps = 120,
          .stay_awake = true,
          .mode = Mode::Game,
          .kind = ProfileKind::GameReady}},
        {"game over wifi",
         profile(true, 33, false),
         Mode::Game,
         {.rationale = {R::WifiLighter, R::GameFast, R::GameInput},
          .max_size = 1280,
          .max_fps = 60,
          .audio = true,
          .stay_awake = true,
          .mode = Mode::Game,
          .kind = ProfileKind::GameReady}},
        {"camera over usb",
         profile(false, 33, true),
         Mode::Camera,
         {.rationale = {R::UsbFull, R::CameraSafe},
          .max_size = 1920,
          .max_fps = 30,
          .audio = true,
          .mode = Mode::Camera,
          .kind = ProfileKind::StableCamera}},
        {"camera over wifi",
         profile(true, 33, true),
         Mode::Camera,
         {.rationale = {R::WifiLighter, R::CameraSafe},
          .max_size = 1920,
          .max_fps = 30,
          .audio = true,
          .mode = Mode::Camera,
          .kind = ProfileKind::StableCamera}},
        {"desktop over wifi lowers only the rate",
         profile(true, 33, false),
         Mode::Desktop,
         {.rationale = {R::WifiLighter, R::VirtualDesktop},
          .max_size = 1920,
          .max_fps = 30,
          .audio = true,
          .stay_awake = true,
          .mode = Mode::Desktop,
          .kind = ProfileKind::BalancedDesktop}},
    };
    // The case name goes into the failure message, so a mismatch in the table names its row.
    for (const auto& c : cases)
        EXPECT_EQ(adb::recommendation(c.phone, c.mode), c.expected) << c.name;
}

TEST(Recommend, LearnedProfileOverridesWhenItsCodecFits) {
    // A learned profile carries its codec as lowercase text, not as a Codec value. The refused
    // cases at the end show which texts are not taken.
    const LearnedProfile av1{.max_size = 1280, .max_fps = 30, .codec = "av1", .audio = true};
    const auto old_phone = profile(false, 29, false, false);
    // The expectation starts from the plain recommendation and overwrites only the learned fields.
    // That way it also checks that the other fields, such as stay_awake and mode, carry over
    // unchanged.
    auto expected = adb::recommendation(old_phone, Mode::Mirror);
    expected.max_size = 1280;
    expected.max_fps = 30;
    expected.codec = Codec::Av1;
    // Audio stays off although the learned profile asks for it, because this sdk 29 phone has no
    // audio support. The phone's limit wins over what was learned.
    expected.audio = false;
    expected.kind = ProfileKind::Learned;
    // Learned is put first and the plain recommendation's reasons follow in their own order.
    expected.rationale = {R::Learned, R::UsbFull, R::H264Compatible, R::AudioNeedsAndroid11};
    EXPECT_EQ(adb::recommendation_with_learned(old_phone, Mode::Mirror, av1), expected);

    // Kept reasons stay even where they no longer match.
    const auto h265_phone = profile(false, 33, true);
    const LearnedProfile h264{.max_size = 1024, .max_fps = 24, .codec = "h264", .audio = true};
    // The learned h264 replaces the h265 the phone would get on its own, yet H265Available stays
    // among the reasons.
    const auto learned = adb::recommendation_with_learned(h265_phone, Mode::Creator, h264);
    EXPECT_EQ(learned.rationale,
              (std::vector<R>{R::Learned, R::UsbFull, R::TouchesShown, R::H265Available}));
    EXPECT_EQ(learned.codec, Codec::H264);
    // show_touches and stay_awake are not in a learned profile, so they keep the Creator values.
    EXPECT_TRUE(learned.audio && learned.show_touches && learned.stay_awake);

    struct Ignored {
        std::string codec;
        DeviceProfile phone;
    };
    // The table holds four refused profiles: h265 on a phone without it, an uppercase "H264", an
    // unknown codec, and an empty one. A refused profile leaves the result exactly as without it,
    // its 640 and 15 included.
    const Ignored ignored[] = {{"h265", profile(false, 33, false)},
                               {"H264", profile(false, 33, true)},
                               {"vp9", profile(false, 33, true)},
                               {"", profile(true, 33, true)}};
    for (const auto& [codec, phone] : ignored) {
        const LearnedProfile odd{.max_size = 640, .max_fps = 15, .codec = codec, .audio = true};
        EXPECT_EQ(adb::recommendation_with_learned(phone, Mode::Game, odd),
                  adb::recommendation(phone, Mode::Game))
            << codec;
    }
    // No learned profile at all gives the plain recommendation.
    EXPECT_EQ(adb::recommendation_with_learned(h265_phone, Mode::Game, std::nullopt),
              adb::recommendation(h265_phone, Mode::Game));
}
