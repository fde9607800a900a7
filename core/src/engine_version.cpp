// Reading the engine's version from its banner, and asking each engine file once.
#include "engine_version.hpp"

#include <algorithm>

#include "model.hpp"
#include "process.hpp"
#include "text.hpp"

namespace engine_version {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The decimal number `rest` starts with, taken off its front.
std::optional<std::uint32_t> take_number(std::string_view& rest) {
    auto end = static_cast<std::size_t>(std::ranges::find_if_not(rest, is_digit) - rest.begin());
    if (end == 0) return std::nullopt;
    auto number = text::parse_u32(rest.substr(0, end));
    rest.remove_prefix(end);
    return number;
}

}  // namespace

std::optional<EngineVersion> parse(std::string_view first_line) {
    const std::string line = text::decode_lossy(first_line);
    auto tokens = text::split_whitespace(line);
    if (tokens.size() < 2 || tokens[0] != "scrcpy") return std::nullopt;
    std::string_view number = tokens[1];
    if (number.starts_with('v')) number.remove_prefix(1);
    // The major number, then maybe "." and the minor one; what follows ("-rc1", ".2") does not
    // matter, unless it runs on as a word ("4x").
    std::string_view rest = number;
    auto major = take_number(rest);
    std::optional<std::uint32_t> minor = 0;
    if (rest.starts_with('.')) {
        rest.remove_prefix(1);
        minor = take_number(rest);
    }
    if (!major || !minor || (!rest.empty() && is_letter(rest.front()))) return std::nullopt;
    return EngineVersion{*major, *minor, bounded_text(number)};
}

bool too_old(const EngineVersion& version) {
    return std::pair(version.major, version.minor) < oldest;
}

std::optional<EngineVersion> Cache::of(const std::filesystem::path& engine) {
    auto stamp = paths::stamp_file(engine);
    if (!stamp) return std::nullopt;
    auto known = std::ranges::find(known_, *stamp, &decltype(known_)::value_type::first);
    if (known != known_.end()) return known->second;
    std::optional<EngineVersion> version;
    auto output = process::output_text({.program = engine, .args = {"--version"}}, query_limit);
    if (auto line = output ? text::first_line(*output) : std::nullopt) version = parse(*line);
    if (known_.size() == budget) known_.erase(known_.begin());
    known_.emplace_back(std::move(*stamp), version);
    return version;
}

}  // namespace engine_version
