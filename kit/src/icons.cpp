// Icon lookup: one folder, one alias table.
#include "icons.hpp"

#include <array>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace kit::icons {

namespace {

// Each pair maps a requested name to the icon set's own name; icon_file checks every pair in
// order, so "close" resolves to x.svg.
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> aliases{{
    {"close", "x"},
}};

std::filesystem::path installed_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, an empty path is returned, and icon_dir then moves on to the
    // configured folder.
    if (ec) return {};
    return exe.parent_path().parent_path() / "share" / "pocketglass" / "icons";
}

}  // namespace

std::filesystem::path icon_dir() {
    // A variable that is set but empty counts as unset, so the search goes on.
    if (const char* env = std::getenv("POCKETGLASS_ICON_DIR"); env && *env) return env;
    std::error_code ec;
    // The error_code overload reports failure instead of throwing; a failed check counts as not a
    // directory.
    if (auto dir = installed_dir(); !dir.empty() && std::filesystem::is_directory(dir, ec))
        return dir;
    return POCKETGLASS_ICON_DIR;
}

std::filesystem::path icon_file(std::string_view name) {
    for (auto [alias, real] : aliases)
        if (name == alias) name = real;
    // The folder is resolved again on each call, so a change to the environment variable applies
    // to the next lookup.
    return icon_dir() / (std::string(name) + ".svg");
}

}  // namespace kit::icons
