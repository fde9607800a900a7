// `cmake --install` into a temporary prefix: the program, its menu entry and icon where desktops
// look for them, and the icons it draws where the installed program finds them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "../../core/tests/test_support.hpp"
#include "process.hpp"

namespace {

namespace fs = std::filesystem;

std::string entry_value(const std::string& entry, const std::string& key) {
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    return "";
}

TEST(Install, PutsTheProgramWhereDesktopsAndTheKitFindIt) {
    test_support::TempDir prefix;
    auto installed = process::output_text(
        {.program = POCKETGLASS_CMAKE_COMMAND,
         .args = {"--install", POCKETGLASS_BUILD_DIR, "--prefix", prefix.path().string()}},
        std::chrono::minutes(2));
    ASSERT_TRUE(installed) << installed.error();

    for (const char* file : {"bin/pocketglass", "share/applications/pocketglass.desktop",
                             "share/icons/hicolor/scalable/apps/pocketglass.svg",
                             "share/pocketglass/icons/x.svg", "share/pocketglass/icons/LICENSE"})
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;

    auto entry = test_support::read_file(prefix / "share/applications/pocketglass.desktop");
    const std::pair<const char*, const char*> keys[] = {
        {"Type", "Application"}, {"Name", "Pocketglass"},           {"Exec", "pocketglass"},
        {"Icon", "pocketglass"}, {"StartupWMClass", "pocketglass"},
    };
    for (const auto& [key, value] : keys) EXPECT_EQ(entry_value(entry, key), value) << key;

    // A program beside the installed one reads its icons from the installed folder.
    auto probe = prefix / "bin/kit_icon_dir";
    fs::copy_file(fs::path(POCKETGLASS_TESTING_BIN_DIR) / "kit_icon_dir", probe);
    test_support::ScopedEnv no_override("POCKETGLASS_ICON_DIR", std::nullopt);
    auto dir = process::output_text({.program = probe}, std::chrono::seconds(30));
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(fs::path(*dir), prefix / "share/pocketglass/icons");
}

}  // namespace
