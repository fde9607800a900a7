// The adb client: phone list, inspection into a DeviceProfile, battery level, the encoder list
// (asked of scrcpy), and the settings recommendation per phone and mode. Parsers are tolerant.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model.hpp"

namespace adb {

inline constexpr std::chrono::seconds adb_limit{15};
inline constexpr std::chrono::seconds encoder_list_limit{20};
// A listing names at most this many phones; the lines after them are not read.
inline constexpr std::size_t max_listed_phones = 1000;

std::expected<std::string, AdbError> run_adb(const std::vector<std::string>& args);
std::expected<std::string, AdbError> shell(std::string_view serial,
                                           const std::vector<std::string>& args);
// Trimmed value; empty on any failure.
std::string getprop(std::string_view serial, std::string_view key);

std::expected<std::vector<DeviceInfo>, AdbError> list_devices();
std::vector<DeviceInfo> parse_devices(std::string_view text);

std::expected<DeviceProfile, AdbError> inspect_device(std::string_view serial);
std::pair<std::optional<std::uint32_t>, std::optional<std::uint32_t>> parse_physical_size(
    std::string_view text);

std::optional<std::uint8_t> battery_level(std::string_view serial);
std::optional<std::uint8_t> parse_battery_level(std::string_view text);

std::vector<VideoEncoder> list_video_encoders(std::string_view serial);
std::vector<VideoEncoder> parse_video_encoders(std::string_view text);
std::optional<std::string> option_value(std::string_view line, std::string_view key);

Recommendation recommendation(const DeviceProfile& profile, Mode mode);
Recommendation recommendation_with_learned(const DeviceProfile& profile, Mode mode,
                                           const std::optional<LearnedProfile>& learned);

}  // namespace adb
