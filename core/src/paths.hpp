// Where the tools and the application's folders are: `adb`, `scrcpy` and the `scrcpy-server`
// file, the data folder and the recordings root. Every lookup searches the file system afresh.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

enum class Tool : std::uint8_t { Adb, Scrcpy };

// Where a tool was found, in search order.
enum class ToolSource : std::uint8_t { BuiltIn, Runtime, Homebrew, Path };

struct ResolvedTool {
    std::filesystem::path path;
    ToolSource source = ToolSource::Path;
    bool operator==(const ResolvedTool&) const = default;
};

// A resolved tool as a file on disk: another path, or the file replaced or upgraded in place,
// gives another stamp.
struct ToolStamp {
    std::filesystem::path path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const ToolStamp&) const = default;
};

namespace paths {

std::vector<std::string> executable_names(Tool tool);
std::optional<ResolvedTool> resolve(Tool tool);
// The tool `resolve` finds now, stamped; nothing when there is none.
std::optional<ToolStamp> stamp(Tool tool);
// The file at `path` (links followed), stamped; nothing when it cannot be read.
std::optional<ToolStamp> stamp_file(std::filesystem::path path);
std::optional<std::filesystem::path> bundled_server();
// The folder holding the running executable.
std::optional<std::filesystem::path> executable_dir();
// $XDG_DATA_HOME/Pocketglass, else ~/.local/share/Pocketglass; absent when HOME is unset or
// empty. Not created here.
std::optional<std::filesystem::path> data_dir();
// The data folder's "runtime", searched for the tools after the program's own folder.
std::optional<std::filesystem::path> runtime_dir();
// ~/Videos/Pocketglass; absent when HOME is unset or empty. Not created here.
std::optional<std::filesystem::path> media_root();

}  // namespace paths
