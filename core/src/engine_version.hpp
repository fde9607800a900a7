// The mirroring engine's version as the first line of `scrcpy --version` names it
// ("scrcpy 4.1 <https://…>"), the oldest one the launches work with, and what each engine file
// answered, so that a launch asks an engine its version once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "paths.hpp"

struct EngineVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::string text;  // as the engine wrote it, without a leading "v" ("1.25"), cut like a name
    bool operator==(const EngineVersion&) const = default;
};

namespace engine_version {

// The arguments every launch may pass came with 4.0 (`--keep-active`, `--flex-display`,
// `--camera-torch`); an older engine refuses them and every attempt fails.
inline constexpr std::pair<std::uint32_t, std::uint32_t> oldest{4, 0};
// As long as the Doctor gives a tool to tell its version.
inline constexpr std::chrono::seconds query_limit{10};

// The version the line names: "scrcpy", then a number with an optional "v" ("scrcpy 1.25 <…>",
// "scrcpy v2.0"). Nothing for any other line.
std::optional<EngineVersion> parse(std::string_view first_line);
bool too_old(const EngineVersion& version);

// The versions engine files answered. Another path, or the file replaced or upgraded in place,
// is asked anew. Not synchronised: its owner's lock covers it.
class Cache {
public:
    // Nothing when the engine names no version or cannot be asked: an unknown version stops no
    // launch.
    std::optional<EngineVersion> of(const std::filesystem::path& engine);

private:
    // A program meets a handful of engine files in its life; the oldest answer goes first.
    static constexpr std::size_t budget = 4;
    std::vector<std::pair<ToolStamp, std::optional<EngineVersion>>> known_;
};

}  // namespace engine_version
