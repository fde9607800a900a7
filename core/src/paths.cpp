// Tool lookup (own folders, downloaded runtime, fixed system folders, PATH) and the
// application's data and recordings folders.
#include "paths.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace paths {
namespace {

// A non-empty environment value, else nothing.
std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    // An empty value counts as unset, so HOME="" makes data_dir and media_root absent.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::optional<fs::path> home() {
    auto value = env_value("HOME");
    if (!value) return std::nullopt;
    return fs::path(*value);
}

bool names_regular_file(const fs::path& path) {
    // Any error, such as a missing file or a folder that cannot be searched, counts as no file.
    std::error_code error;
    return fs::is_regular_file(path, error);  // follows symbolic links
}

// The candidate folders of one search group, in order.
struct Group {
    // Returned with the tool, so callers can tell which group supplied it.
    ToolSource source;
    std::vector<fs::path> folders;
};

// Groups come in search order: folders beside the executable, the downloaded runtime, fixed
// Homebrew folders, then PATH. resolve takes the first hit.
std::vector<Group> search_groups() {
    std::vector<Group> groups;
    if (auto exe = executable_dir())
        groups.push_back({ToolSource::BuiltIn, {*exe / "runtime", *exe / "scrcpy", *exe}});
    if (auto runtime = runtime_dir()) groups.push_back({ToolSource::Runtime, {*runtime}});
    groups.push_back({ToolSource::Homebrew,
                      {"/opt/homebrew/bin", "/usr/local/bin", "/opt/homebrew/opt/scrcpy/bin",
                       "/opt/homebrew/opt/android-platform-tools/bin"}});

    // PATH set but empty still names one (empty) entry: the current folder.
    if (const char* path = std::getenv("PATH")) {
        Group group{ToolSource::Path, {}};
        std::string_view rest = path;
        while (true) {
            const std::size_t colon = rest.find(':');
            // Each piece between colons becomes a folder. "/a::/b" gives "/a", "" and "/b", and a
            // trailing colon gives a final empty entry.
            group.folders.emplace_back(rest.substr(0, colon));
            // With npos as its length, substr took the rest of the text, so the last piece is
            // already added before the loop ends.
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace

std::vector<std::string> executable_names(Tool tool) {
    return {tool == Tool::Adb ? "adb" : "scrcpy"};
}

std::optional<ResolvedTool> resolve(Tool tool) {
    const auto names = executable_names(tool);
    // Order is strict: group, then folder, then name. An unset PATH just leaves its group out.
    for (const Group& group : search_groups())
        for (const fs::path& folder : group.folders)
            for (const std::string& name : names) {
                // An empty folder yields the bare name, relative to the current folder.
                fs::path candidate = folder.empty() ? fs::path(name) : folder / name;
                if (names_regular_file(candidate)) return ResolvedTool{candidate, group.source};
            }
    return std::nullopt;
}

std::optional<ToolStamp> stamp(Tool tool) {
    // The tool is resolved afresh on each call, so a tool moved or installed since the last call
    // gives another stamp.
    auto resolved = resolve(tool);
    if (!resolved) return std::nullopt;
    return stamp_file(std::move(resolved->path));
}

std::optional<ToolStamp> stamp_file(fs::path path) {
    struct stat info {};
    // stat follows symbolic links, so the stamp describes the target file.
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return ToolStamp{.path = std::move(path),
                     .device = info.st_dev,
                     .inode = info.st_ino,
                     .size = info.st_size,
                     .modified_ns = info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec};
}

std::optional<fs::path> bundled_server() {
    const auto exe = executable_dir();
    if (!exe) return std::nullopt;
    // Tried in this order, and the first regular file wins.
    for (const char* relative :
         {"../Resources/scrcpy-server", "scrcpy-server", "runtime/scrcpy-server"}) {
        fs::path candidate = *exe / relative;
        if (names_regular_file(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> executable_dir() {
    std::error_code error;
    // /proc/self/exe names the running program's file; if it cannot be read, there is no
    // executable folder.
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error || !exe.has_parent_path()) return std::nullopt;
    return exe.parent_path();
}

std::optional<fs::path> data_dir() {
    const auto home_dir = home();
    if (!home_dir) return std::nullopt;
    // XDG says a relative XDG_DATA_HOME is invalid and must be ignored.
    if (auto xdg = env_value("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute())
        return fs::path(*xdg) / "Pocketglass";
    return *home_dir / ".local" / "share" / "Pocketglass";
}

std::optional<fs::path> runtime_dir() {
    auto data = data_dir();
    if (!data) return std::nullopt;
    // Also searched as the Runtime group, so tools placed here are found after the executable's
    // own folders.
    return *data / "runtime";
}

std::optional<fs::path> media_root() {
    const auto home_dir = home();
    if (!home_dir) return std::nullopt;
    return *home_dir / "Videos" / "Pocketglass";
}

}  // namespace paths
