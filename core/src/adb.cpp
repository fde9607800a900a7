// The adb client: runs adb queries with their time-out and reads their output tolerantly.
// Every query is its own child process; nothing is cached.
#include "adb.hpp"

#include <algorithm>

#include "paths.hpp"
#include "process.hpp"
#include "runtime_env.hpp"
#include "text.hpp"

namespace adb {
namespace {

// On Linux a phone the user may not open is listed with a state that holds blanks:
// "no permissions (<reason>); see [<url>]". Returns the length of that whole state text at the
// start of `rest`, or 0 when `rest` holds no such state.
std::size_t no_permissions_length(std::string_view rest) {
    constexpr std::string_view state = "no permissions";
    if (!rest.starts_with(state)) return 0;
    const std::string_view after = rest.substr(state.size());
    if (!after.empty() && !text::is_space(text::code_points(after).front())) return 0;
    const std::string_view detail = text::trim(after);
    if (!detail.starts_with('(')) return state.size();
    const std::size_t start = static_cast<std::size_t>(detail.data() - rest.data());
    const std::size_t see = rest.find("; see [", start);
    const std::size_t end =
        see != std::string_view::npos ? rest.find(']', see) : rest.find(')', start);
    return end == std::string_view::npos ? rest.size() : end + 1;
}

// Bytes that no serial or state holds: control characters (a blank or tab between the columns
// aside), and bytes that were not UTF-8 (decoded as U+FFFD). A line whose serial and state hold
// them is junk, not a phone; a name with them (adb prints names as the phone gives them) is
// shown as it came.
bool is_junk(std::string_view columns) {
    if (!text::is_valid_utf8(columns)) return true;
    for (char32_t c : text::code_points(columns)) {
        if (c == U' ' || c == U'\t') continue;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFD) return true;
    }
    return false;
}

// One phone line after the header, already trimmed and not empty; nothing for junk.
std::optional<DeviceInfo> parse_device_line(std::string_view line) {
    DeviceInfo phone;
    const auto first = text::split_whitespace(line);
    if (first.front().size() > serial_max_bytes) return std::nullopt;
    phone.serial = std::string(first.front());

    std::string_view rest = text::trim(line.substr(first.front().size()));
    std::vector<std::string_view> tokens;
    std::string_view state;
    if (const std::size_t length = no_permissions_length(rest)) {
        phone.state = "no permissions";
        state = rest.substr(0, length);
        tokens = text::split_whitespace(rest.substr(length));
    } else {
        tokens = text::split_whitespace(rest);
        if (!tokens.empty()) state = tokens.front();
        phone.state = tokens.empty() ? "unknown" : bounded_text(state);
        if (!tokens.empty()) tokens.erase(tokens.begin());
    }
    const auto columns_end = state.empty() ? first.front().end() : state.end();
    if (is_junk(std::string_view(line.begin(), columns_end))) return std::nullopt;

    for (std::string_view token : tokens) {
        const std::size_t colon = token.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = token.substr(0, colon);
        std::string value = bounded_text(token.substr(colon + 1));
        if (key == "model") phone.model = std::move(value);
        else if (key == "product") phone.product = std::move(value);
        else if (key == "device") phone.device = std::move(value);
    }
    phone.wireless = phone.serial.find(':') != std::string::npos ||
                     phone.serial.find("_adb-tls-") != std::string::npos;
    return phone;
}

// The adb command with these arguments; nothing when adb cannot be found.
std::optional<process::Command> adb_command(std::vector<std::string> args) {
    const auto tool = paths::resolve(Tool::Adb);
    if (!tool) return std::nullopt;
    return process::Command{.program = tool->path, .args = std::move(args)};
}

std::vector<std::string> shell_args(std::string_view serial, const std::vector<std::string>& args) {
    std::vector<std::string> full{"-s", std::string(serial), "shell"};
    full.insert(full.end(), args.begin(), args.end());
    return full;
}

}  // namespace

std::expected<std::string, AdbError> run_adb(const std::vector<std::string>& args) {
    auto command = adb_command(args);
    if (!command) return std::unexpected(AdbError::AdbMissing{});
    auto outcome = process::output_text(std::move(*command), adb_limit);
    if (!outcome) return std::unexpected(AdbError::Failed{std::move(outcome.error())});
    return std::move(*outcome);
}

std::expected<std::string, AdbError> shell(std::string_view serial,
                                           const std::vector<std::string>& args) {
    return run_adb(shell_args(serial, args));
}

std::string getprop(std::string_view serial, std::string_view key) {
    // Standard output only: when the phone prints nothing, what adb says of itself on standard
    // error (a restarted or mismatched server) is no property value.
    auto command = adb_command(shell_args(serial, {"getprop", std::string(key)}));
    if (!command) return {};
    auto finished = process::run(std::move(*command), adb_limit);
    if (!finished || !finished->status.success()) return {};
    return bounded_text(text::trim(text::decode_lossy(finished->out)));
}

std::expected<std::vector<DeviceInfo>, AdbError> list_devices() {
    auto listing = run_adb({"devices", "-l"});
    if (!listing) return std::unexpected(std::move(listing.error()));
    return parse_devices(*listing);
}

std::vector<DeviceInfo> parse_devices(std::string_view output) {
    std::vector<DeviceInfo> phones;
    bool header_seen = false;
    for (std::string_view raw : text::lines(output)) {
        if (!header_seen) {
            // Everything before the header (the daemon's start-up lines) is skipped.
            header_seen = raw.starts_with("List of devices attached");
            continue;
        }
        const std::string_view line = text::trim(raw);
        if (line.empty() || line.starts_with('*')) continue;
        if (auto phone = parse_device_line(line)) phones.push_back(std::move(*phone));
        if (phones.size() == max_listed_phones) break;
    }
    return phones;
}

std::expected<DeviceProfile, AdbError> inspect_device(std::string_view serial) {
    auto phones = list_devices();
    if (!phones) return std::unexpected(std::move(phones.error()));
    const DeviceInfo* listed = find_phone(*phones, serial);
    if (!listed) return std::unexpected(AdbError::NotListed{});
    if (!listed->ready()) return std::unexpected(AdbError::BadState{listed->state});

    DeviceProfile profile{.serial = std::string(serial)};
    profile.model = getprop(serial, "ro.product.model");
    if (profile.model.empty()) profile.model = listed->display_name();
    profile.sdk = text::parse_u32(getprop(serial, "ro.build.version.sdk")).value_or(0);
    if (auto size = shell(serial, {"wm", "size"}))
        std::tie(profile.width, profile.height) = parse_physical_size(*size);
    profile.encoders = list_video_encoders(serial);
    profile.brand = getprop(serial, "ro.product.brand");
    profile.release = getprop(serial, "ro.build.version.release");

    profile.wireless = listed->wireless;
    profile.audio_supported = profile.sdk >= 30;
    auto has = [&](Codec codec) {
        return std::ranges::any_of(profile.encoders,
                                   [&](const VideoEncoder& e) { return e.codec == codec; });
    };
    profile.has_h265 = has(Codec::H265);
    profile.has_av1 = has(Codec::Av1);
    return profile;
}

std::pair<std::optional<std::uint32_t>, std::optional<std::uint32_t>> parse_physical_size(
    std::string_view output) {
    const auto all = text::lines(output);
    auto chosen = std::ranges::find_if(
        all, [](std::string_view line) { return text::to_lower(line).contains("physical size"); });
    if (chosen == all.end())
        chosen =
            std::ranges::find_if(all, [](std::string_view line) { return line.contains('x'); });
    if (chosen == all.end()) return {};

    std::string_view size = *chosen;
    if (const std::size_t colon = size.rfind(':'); colon != std::string_view::npos)
        size.remove_prefix(colon + 1);
    size = text::trim(size);
    const std::size_t x = size.find('x');
    if (x == std::string_view::npos) return {};
    return {text::parse_u32(size.substr(0, x)), text::parse_u32(size.substr(x + 1))};
}

std::optional<std::uint8_t> battery_level(std::string_view serial) {
    auto report = shell(serial, {"dumpsys", "battery"});
    return report ? parse_battery_level(*report) : std::nullopt;
}

std::optional<std::uint8_t> parse_battery_level(std::string_view output) {
    constexpr std::string_view key = "level:";
    for (std::string_view line : text::lines(output)) {
        line = text::trim(line);
        if (!line.starts_with(key)) continue;
        const auto level = text::parse_u8(text::trim(line.substr(key.size())));
        if (level && *level <= 100) return level;
        return std::nullopt;  // only the first level line counts
    }
    return std::nullopt;
}

std::vector<VideoEncoder> list_video_encoders(std::string_view serial) {
    const auto tool = paths::resolve(Tool::Scrcpy);
    if (!tool) return {};
    process::Command command{.program = tool->path,
                             .args = {"-s", std::string(serial), "--list-encoders"}};
    session::apply_runtime_env(command);
    // A failed listing (a time-out too) may still have printed encoders before it ended.
    auto outcome = process::output_text(std::move(command), encoder_list_limit);
    return parse_video_encoders(outcome ? *outcome : outcome.error());
}

std::vector<VideoEncoder> parse_video_encoders(std::string_view output) {
    std::vector<VideoEncoder> encoders;
    for (std::string_view line : text::lines(output)) {
        const auto codec_name = option_value(line, "--video-codec=");
        const auto codec = codec_name ? codec_from_text(*codec_name) : std::nullopt;
        if (!codec) continue;
        auto name = option_value(line, "--video-encoder=");
        if (!name) continue;
        encoders.push_back({bounded_text(*name), *codec});
    }
    auto order = [](const VideoEncoder& e) {
        return std::pair(codec_text(e.codec), std::string_view(e.name));
    };
    std::ranges::stable_sort(encoders, {}, order);
    const auto [first, last] = std::ranges::unique(encoders);
    encoders.erase(first, last);
    return encoders;
}

std::optional<std::string> option_value(std::string_view line, std::string_view key) {
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const auto tokens = text::split_whitespace(line.substr(at + key.size()));
    std::string_view value = tokens.empty() ? std::string_view{} : tokens.front();
    while (!value.empty() && (value.front() == '\'' || value.front() == '"'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\'' || value.back() == '"')) value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

}  // namespace adb
