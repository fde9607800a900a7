// Icon lookup: the environment's folder wins, aliases map to the icon set's names, and every icon
// the program installs exists in the icon set.
#include <gtest/gtest.h>

#include <cstdlib>

#include "icons.hpp"
#include "scoped_env.hpp"

namespace {

TEST(Icons, FilesComeFromTheOverrideFolderWithAliases) {
    auto dir = std::filesystem::temp_directory_path() /
               ("pocketglass-icons-" + std::to_string(::getpid()));
    struct Case {
        const char* name;
        const char* file;
    };
    {
        ScopedEnv override_dir("POCKETGLASS_ICON_DIR", dir.string());
        for (Case c : {Case{"close", "x.svg"}, Case{"wifi", "wifi.svg"},
                       Case{"refresh-cw", "refresh-cw.svg"}})
            EXPECT_EQ(kit::icons::icon_file(c.name), dir / c.file) << c.name;
    }
    ScopedEnv no_override("POCKETGLASS_ICON_DIR", std::nullopt);
    EXPECT_EQ(kit::icons::icon_dir(), std::filesystem::path(POCKETGLASS_ICON_DIR));
}

TEST(Icons, TheIconSetHoldsWhatThePagesName) {
    for (const char* name :
         {"smartphone", "monitor-smartphone", "close", "circle-stop", "triangle-alert", "gamepad-2",
          "switch-camera", "keyboard", "video", "zap", "terminal"})
        EXPECT_TRUE(std::filesystem::exists(kit::icons::icon_file(name))) << name;
}

}  // namespace
