// Shared value types of the phone tools: session kinds, phones, proposed and chosen settings,
// launch results and the error values of the tool layer. Plain values with deep copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

// The kind of session. The stored text is the lower-case name ("mirror", ...).
enum class Mode : std::uint8_t { Mirror, Creator, Camera, Desktop, Game };
inline constexpr std::array<Mode, 5> all_modes{Mode::Mirror, Mode::Creator, Mode::Camera,
                                               Mode::Desktop, Mode::Game};
std::string_view mode_text(Mode mode);                      // "mirror"
std::optional<Mode> mode_from_text(std::string_view text);  // exact, lower case only
std::string_view mode_label(Mode mode);                     // "Mirror"

// Ordered by their texts ("av1" < "h264" < "h265"); the enum order is not that order.
enum class Codec : std::uint8_t { H264, H265, Av1 };
std::string_view codec_text(Codec codec);                     // "h264", "h265", "av1"
std::optional<Codec> codec_from_text(std::string_view text);  // exact, case-sensitive

enum class CameraFacing : std::uint8_t { Front, Back, External };
std::string_view camera_facing_text(CameraFacing facing);  // "front", "back", "external"

enum class RecordFormat : std::uint8_t { Mp4, Mkv };
std::string_view record_format_text(RecordFormat format);  // "mp4", "mkv"

enum class InputMode : std::uint8_t { Standard, Physical };

enum class Rationale : std::uint8_t {
    WifiLighter,
    UsbFull,
    TouchesShown,
    H265Available,
    CameraSafe,
    VirtualDesktop,
    H264Compatible,
    GameFast,
    GameInput,
    AudioNeedsAndroid11,
    Learned,
};

enum class ProfileKind : std::uint8_t {
    CreatorReady,
    StableCamera,
    BalancedDesktop,
    BalancedWifi,
    FastUsb,
    GameReady,
    Learned,
};

// What a phone or a store tells of itself (property values, the names and state in a listing,
// the encoders, the names of advertised services, the names a store keeps) is cut to this many
// characters where it is read: far longer than any real name, short enough to draw.
inline constexpr std::size_t phone_text_max = 256;
// `text` cut to that bound, between two characters: the one way such text is bounded.
std::string bounded_text(std::string_view text);

// A serial is a key (of sessions, learned profiles, auto-starts) and what `adb -s` is given, so
// it is never cut: a listing line or a stored entry with a longer one is no phone's and is
// dropped. Far above any real serial (a USB one has at most 126 characters, an address at most
// 258 bytes).
inline constexpr std::size_t serial_max_bytes = 512;

// What a listing names behind a serial. Wi-Fi addresses are reused: another model or device at
// the same serial is another phone.
struct ListedAs {
    std::optional<std::string> model;
    std::optional<std::string> device;
    bool operator==(const ListedAs&) const = default;
};

// One phone as `adb devices -l` lists it.
struct DeviceInfo {
    std::string serial;
    std::string state;  // "device" means usable; "unknown" when the line had none
    std::optional<std::string> model;
    std::optional<std::string> product;
    std::optional<std::string> device;
    bool wireless = false;  // the serial holds ":" or "_adb-tls-"

    bool ready() const { return state == "device"; }
    ListedAs listed_as() const { return {model, device}; }
    // The model with "_" shown as blanks, else the serial (cut like a name).
    std::string display_name() const;
    bool operator==(const DeviceInfo&) const = default;
};

// The phone with this serial in a listing, or null when it is not listed.
const DeviceInfo* find_phone(const std::vector<DeviceInfo>& phones, std::string_view serial);

struct VideoEncoder {
    std::string name;
    Codec codec = Codec::H264;
    bool operator==(const VideoEncoder&) const = default;
};

// What inspection learned of one phone.
struct DeviceProfile {
    std::string serial;
    std::string model;
    std::string brand;
    std::string release;
    std::vector<VideoEncoder> encoders;  // sorted, no duplicates
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::uint32_t sdk = 0;
    bool wireless = false;
    bool audio_supported = false;  // sdk >= 30
    bool has_h265 = false;
    bool has_av1 = false;
    bool operator==(const DeviceProfile&) const = default;
};

// Settings proposed for one phone in one mode.
struct Recommendation {
    std::vector<Rationale> rationale;
    std::uint32_t max_size = 0;  // 0 = no limit
    std::uint32_t max_fps = 0;   // 0 = none
    bool audio = false;
    bool stay_awake = false;
    bool turn_screen_off = false;
    bool show_touches = false;
    Codec codec = Codec::H264;
    Mode mode = Mode::Mirror;
    ProfileKind kind = ProfileKind::FastUsb;
    bool operator==(const Recommendation&) const = default;
};

// Every setting of one session of one phone in one mode.
struct LaunchConfig {
    std::string serial;
    Mode mode = Mode::Mirror;
    std::uint32_t max_size = 0;
    std::uint32_t max_fps = 0;
    std::uint32_t video_bit_rate_mbps = 8;  // outside 1..=200 sent as 8
    Codec codec = Codec::H264;
    bool audio = false;
    bool stay_awake = false;
    bool turn_screen_off = false;
    bool show_touches = false;
    bool fullscreen = false;
    bool clipboard_sync = true;
    std::optional<std::string> window_title;
    bool record = false;
    RecordFormat record_format = RecordFormat::Mp4;
    std::optional<std::uint32_t> time_limit_minutes;  // only 1..=1440 is used
    bool record_without_window = false;
    InputMode input_mode = InputMode::Standard;
    bool gamepad = false;
    bool otg = false;
    std::optional<CameraFacing> camera_facing;
    bool camera_torch = false;
    std::optional<std::uint32_t> display_width;   // used when 480..=7680
    std::optional<std::uint32_t> display_height;  // used when 480..=7680
    std::optional<std::uint32_t> display_dpi;     // used when 120..=640
    bool flex_display = false;
    bool operator==(const LaunchConfig&) const = default;
};

// What a successful launch reports.
struct LaunchResult {
    std::string command_preview;
    std::optional<std::filesystem::path> recording_path;
    std::size_t attempt = 1;   // 1-based variant that stayed up
    std::size_t attempts = 1;  // variants in the ladder
    bool fell_back = false;
    bool profile_saved = false;
    std::optional<std::error_code> profile_error;  // why the settings that worked were not saved
    bool operator==(const LaunchResult&) const = default;
};

// The limits the mode pages offer: the longest side (0 = none) and the frame rate.
inline constexpr std::array<std::uint32_t, 5> size_limits{720, 1280, 1600, 1920, 0};
inline constexpr std::array<std::uint32_t, 4> frame_rate_limits{30, 60, 90, 120};

// Settings that stayed up for a phone in a mode. The codec is a text: it is read from a file.
struct LearnedProfile {
    std::uint32_t max_size = 0;
    std::uint32_t max_fps = 0;
    std::string codec;
    bool audio = false;
    ListedAs phone;  // the phone they stayed up on; unknown in profiles of older versions
    bool operator==(const LearnedProfile&) const = default;
};

// Error values. Each wraps a variant of small structs so that turning one into a sentence is
// one std::visit over `value`.
namespace detail {
template <class Variant>
struct ErrorValue {
    Variant value;

    template <class Alt>
    requires std::is_constructible_v<Variant, Alt&&> ErrorValue(Alt&& alt)
        : value(std::forward<Alt>(alt)) {}

    template <class Alt>
    bool is() const {
        return std::holds_alternative<Alt>(value);
    }
    template <class Alt>
    const Alt* get_if() const {
        return std::get_if<Alt>(&value);
    }
    bool operator==(const ErrorValue&) const = default;
};
}  // namespace detail

namespace adb_errors {
struct AdbMissing {
    bool operator==(const AdbMissing&) const = default;
};
struct ScrcpyMissing {
    bool operator==(const ScrcpyMissing&) const = default;
};
struct NotListed {
    bool operator==(const NotListed&) const = default;
};
struct BadState {
    std::string state;
    bool operator==(const BadState&) const = default;
};
struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
};
// This adb knows neither `pair` nor `mdns`: they came with platform-tools 30.
struct NoPairing {
    bool operator==(const NoPairing&) const = default;
};
}  // namespace adb_errors

struct AdbError
    : detail::ErrorValue<
          std::variant<adb_errors::AdbMissing, adb_errors::ScrcpyMissing, adb_errors::NotListed,
                       adb_errors::NoPairing, adb_errors::BadState, adb_errors::Failed>> {
    using ErrorValue::ErrorValue;
    using AdbMissing = adb_errors::AdbMissing;
    using ScrcpyMissing = adb_errors::ScrcpyMissing;
    using NotListed = adb_errors::NotListed;
    using BadState = adb_errors::BadState;
    using Failed = adb_errors::Failed;
    using NoPairing = adb_errors::NoPairing;
};

namespace launch_errors {
struct Adb {
    AdbError error;
    bool operator==(const Adb&) const = default;
};
struct NoSessionStarted {
    std::size_t attempts = 0;
    bool operator==(const NoSessionStarted&) const = default;
};
struct RecordingFolder {
    std::string text;
    bool operator==(const RecordingFolder&) const = default;
};
// The engine's version is known and older than the launches work with; it was not started.
struct EngineTooOld {
    std::string version;  // as the engine wrote it ("1.25")
    bool operator==(const EngineTooOld&) const = default;
};
}  // namespace launch_errors

struct LaunchError
    : detail::ErrorValue<
          std::variant<launch_errors::Adb, launch_errors::NoSessionStarted,
                       launch_errors::RecordingFolder, launch_errors::EngineTooOld>> {
    using ErrorValue::ErrorValue;
    using Adb = launch_errors::Adb;
    using NoSessionStarted = launch_errors::NoSessionStarted;
    using RecordingFolder = launch_errors::RecordingFolder;
    using EngineTooOld = launch_errors::EngineTooOld;
};

namespace pair_errors {
struct Adb {
    AdbError error;
    bool operator==(const Adb&) const = default;
};
struct InvalidAddress {
    bool operator==(const InvalidAddress&) const = default;
};
struct InvalidCode {
    bool operator==(const InvalidCode&) const = default;
};
struct Refused {
    std::string text;
    bool operator==(const Refused&) const = default;
};
struct QrExpired {
    bool operator==(const QrExpired&) const = default;
};
struct Cancelled {
    bool operator==(const Cancelled&) const = default;
};
struct NotReachable {
    std::string host;
    bool operator==(const NotReachable&) const = default;
};
}  // namespace pair_errors

struct PairError
    : detail::ErrorValue<
          std::variant<pair_errors::Adb, pair_errors::InvalidAddress, pair_errors::InvalidCode,
                       pair_errors::Refused, pair_errors::QrExpired, pair_errors::Cancelled,
                       pair_errors::NotReachable>> {
    using ErrorValue::ErrorValue;
    using Adb = pair_errors::Adb;
    using InvalidAddress = pair_errors::InvalidAddress;
    using InvalidCode = pair_errors::InvalidCode;
    using Refused = pair_errors::Refused;
    using QrExpired = pair_errors::QrExpired;
    using Cancelled = pair_errors::Cancelled;
    using NotReachable = pair_errors::NotReachable;
};

// Hash for (serial, mode) keys of the application's maps.
struct SerialModeHash {
    std::size_t operator()(const std::pair<std::string, Mode>& key) const noexcept;
};
