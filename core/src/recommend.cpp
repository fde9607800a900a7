// Starting settings per phone and mode, with the reasons shown for them; settings learned to
// work on the phone before take precedence.
#include <algorithm>

#include "adb.hpp"

namespace adb {
namespace {

// One row of the recommendation table: what a mode gets over each link.
struct ModeRow {
    // Size and frame-rate limits for each link; `recommendation` takes one pair of them.
    std::uint32_t usb_size, usb_fps, wifi_size, wifi_fps;
    bool stay_awake;
    ProfileKind kind;
    std::vector<Rationale> reasons;  // after the link's reason
};

// `profile` changes only Mirror's kind and Creator's extra H265 reason; all other fields come
// straight from the table.
ModeRow row_for(Mode mode, const DeviceProfile& profile) {
    switch (mode) {
    case Mode::Mirror:
        return {1920,
                60,
                1280,
                30,
                true,
                profile.wireless ? ProfileKind::BalancedWifi : ProfileKind::FastUsb,
                {Rationale::H264Compatible}};
    case Mode::Creator: {
        ModeRow row{1920, 60, 1280, 30, true, ProfileKind::CreatorReady, {Rationale::TouchesShown}};
        if (profile.has_h265) row.reasons.push_back(Rationale::H265Available);
        return row;
    }
    case Mode::Camera:
        return {1920, 30, 1920, 30, false, ProfileKind::StableCamera, {Rationale::CameraSafe}};
    case Mode::Desktop:
        return {
            1920, 60, 1920, 30, true, ProfileKind::BalancedDesktop, {Rationale::VirtualDesktop}};
    // Game over USB gets 1920 at 120 fps, over Wi-Fi 1280 at 60.
    case Mode::Game:
        return {1920,
                120,
                1280,
                60,
                true,
                ProfileKind::GameReady,
                {Rationale::GameFast, Rationale::GameInput}};
    }
    // Reached only by a value outside the named modes: zero limits and no reasons.
    return {};
}

// The learned codec when the phone can take it; h265 needs the phone's encoder, av1 is trusted.
std::optional<Codec> learned_codec(const LearnedProfile& learned, const DeviceProfile& profile) {
    const auto codec = codec_from_text(learned.codec);
    // Only H265 is checked against the phone; any other learned codec is passed through.
    if (codec == Codec::H265 && !profile.has_h265) return std::nullopt;
    return codec;
}

}  // namespace

Recommendation recommendation(const DeviceProfile& profile, Mode mode) {
    const ModeRow row = row_for(mode, profile);
    // A phone on Wi-Fi in Creator mode with H265 and no audio support gets 1280 at 30 fps, H265
    // and the reasons WifiLighter, TouchesShown, H265Available, AudioNeedsAndroid11, in that
    // order.
    Recommendation result{
        .rationale = {profile.wireless ? Rationale::WifiLighter : Rationale::UsbFull},
        .max_size = profile.wireless ? row.wifi_size : row.usb_size,
        .max_fps = profile.wireless ? row.wifi_fps : row.usb_fps,
        .audio = profile.audio_supported,
        .stay_awake = row.stay_awake,
        .turn_screen_off = false,
        .show_touches = mode == Mode::Creator,
        .codec = mode == Mode::Creator && profile.has_h265 ? Codec::H265 : Codec::H264,
        .mode = mode,
        .kind = row.kind,
    };
    for (Rationale reason : row.reasons) result.rationale.push_back(reason);
    if (!profile.audio_supported) result.rationale.push_back(Rationale::AudioNeedsAndroid11);
    return result;
}

Recommendation recommendation_with_learned(const DeviceProfile& profile, Mode mode,
                                           const std::optional<LearnedProfile>& learned) {
    Recommendation result = recommendation(profile, mode);
    if (!learned) return result;
    const auto codec = learned_codec(*learned, profile);
    // A codec the phone cannot take discards the whole learned profile, not just its codec.
    if (!codec) return result;
    result.max_size = learned->max_size;
    result.max_fps = learned->max_fps;
    result.codec = *codec;
    // Learned audio is kept only while the phone still supports audio.
    result.audio = learned->audio && profile.audio_supported;
    result.kind = ProfileKind::Learned;
    // The learned reason goes first; the table's reasons stay after it, and so do stay-awake and
    // show-touches.
    result.rationale.insert(result.rationale.begin(), Rationale::Learned);
    return result;
}

}  // namespace adb
