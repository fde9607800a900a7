// Texts of the small enumerations and the display name of a listed phone.
#include "model.hpp"

#include <algorithm>
#include <functional>

#include "text.hpp"

namespace {
// Indexed by the enum's value, so these entries must follow the order of Mode's enumerators.
constexpr std::array<std::string_view, 5> mode_texts{"mirror", "creator", "camera", "desktop",
                                                     "game"};
constexpr std::array<std::string_view, 5> mode_labels{"Mirror", "Creator", "Camera", "Desktop",
                                                      "Game"};
constexpr std::array<std::string_view, 3> codec_texts{"h264", "h265", "av1"};
}  // namespace

std::string_view mode_text(Mode mode) { return mode_texts[static_cast<std::size_t>(mode)]; }

std::string_view mode_label(Mode mode) { return mode_labels[static_cast<std::size_t>(mode)]; }

std::optional<Mode> mode_from_text(std::string_view text) {
    for (Mode mode : all_modes)
        if (mode_text(mode) == text) return mode;
    return std::nullopt;
}

std::string_view codec_text(Codec codec) { return codec_texts[static_cast<std::size_t>(codec)]; }

// The index found is cast back to Codec, so codec_texts must keep the enum's order H264, H265,
// Av1.
std::optional<Codec> codec_from_text(std::string_view text) {
    for (std::size_t i = 0; i < codec_texts.size(); ++i)
        if (codec_texts[i] == text) return static_cast<Codec>(i);
    return std::nullopt;
}

std::string_view camera_facing_text(CameraFacing facing) {
    constexpr std::array<std::string_view, 3> texts{"front", "back", "external"};
    return texts[static_cast<std::size_t>(facing)];
}

// Every value other than Mp4 gives mkv.
std::string_view record_format_text(RecordFormat format) {
    return format == RecordFormat::Mp4 ? "mp4" : "mkv";
}

const DeviceInfo* find_phone(const std::vector<DeviceInfo>& phones, std::string_view serial) {
    // Compares each listed serial with the given one and returns the first match.
    auto listed = std::ranges::find(phones, serial, &DeviceInfo::serial);
    return listed == phones.end() ? nullptr : &*listed;
}

std::string bounded_text(std::string_view text) {
    return std::string(text::prefix(text, phone_text_max));
}

std::string DeviceInfo::display_name() const {
    // Only the serial fallback is cut to phone_text_max; the model is returned as stored, with
    // each underscore made a blank, so Model_X shows as Model X.
    if (!model) return bounded_text(serial);
    std::string name = *model;
    std::ranges::replace(name, '_', ' ');
    return name;
}

std::size_t SerialModeHash::operator()(const std::pair<std::string, Mode>& key) const noexcept {
    // The serial's hash times 31 plus the mode's index; since the modes add distinct values 0 to
    // 4, one serial gives five different hashes across the five modes.
    return std::hash<std::string>{}(key.first) * 31 + static_cast<std::size_t>(key.second);
}
