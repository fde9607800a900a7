// Where the icon set lives and how icon names map to its files. The one place that knows it,
// so that tests, the program in the build tree and an installed program find the same icons.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kit::icons {

// POCKETGLASS_ICON_DIR from the environment when set (tests), else the installed folder next to
// the executable (../share/pocketglass/icons), else the folder the build was configured with.
std::filesystem::path icon_dir();

// The file of a named icon: names are the icon set's own, except a few aliases ("close" is "x").
std::filesystem::path icon_file(std::string_view name);

}  // namespace kit::icons
