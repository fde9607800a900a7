// The engine's version from the first line of its `--version`, and what is too old.
#include "engine_version.hpp"

#include <gtest/gtest.h>

namespace {

// A version needs "scrcpy" followed by whitespace, an optional v, a major and an optional minor,
// where a lone major gives minor 0. The text keeps a third part or a suffix such as "-rc1". Other
// words, a letter after a number, a plus sign, an overflowing number or a capital S give nothing.
// too_old holds below 4.0, so 3.3.4 is too old and 4.0 is not.
TEST(EngineVersion, ParseReadsTheBannerAndNothingElse) {
    struct Case {
        std::string line;
        std::optional<EngineVersion> expected;
        bool too_old = false;
    };
    const Case cases[] = {
        {"scrcpy 1.25 <https://github.com/Genymobile/scrcpy>", EngineVersion{1, 25, "1.25"}, true},
        {"scrcpy 4.1 <https://github.com/Genymobile/scrcpy>", EngineVersion{4, 1, "4.1"}},
        {"scrcpy 4.0", EngineVersion{4, 0, "4.0"}},
        {"scrcpy 3.3.4", EngineVersion{3, 3, "3.3.4"}, true},
        {"scrcpy v2.0", EngineVersion{2, 0, "2.0"}, true},
        {"  scrcpy\t10.2-rc1 <x>", EngineVersion{10, 2, "10.2-rc1"}},
        {"scrcpy 3", EngineVersion{3, 0, "3"}, true},
        {"", std::nullopt},
        {"garbage", std::nullopt},
        {"scrcpy", std::nullopt},
        {"scrcpy <https://github.com/Genymobile/scrcpy>", std::nullopt},
        {"scrcpy version 4.1", std::nullopt},
        {"scrcpy 1.x", std::nullopt},
        {"scrcpy 2y", std::nullopt},
        {"scrcpy +4.1", std::nullopt},
        {"scrcpy 99999999999.1", std::nullopt},
        {"Scrcpy 1.25", std::nullopt},
        {"1.25", std::nullopt},
        {"scrcpy \xFF\xFE", std::nullopt},
    };
    for (const auto& c : cases) {
        auto version = engine_version::parse(c.line);
        EXPECT_EQ(version, c.expected) << c.line;
        // too_old is checked only on lines that parsed. Those cases default to false.
        if (version) {
            EXPECT_EQ(engine_version::too_old(*version), c.too_old) << c.line;
        }
    }
}

}  // namespace
