// Colour conversions: palette values survive the round trip and match their HSL forms.
#include <gtest/gtest.h>

#include "color.hpp"

namespace {

// A 24-bit 0xRRGGBB colour with its expected hue in degrees and its saturation and lightness in
// percent.
struct PaletteCase {
    std::uint32_t rgb;
    float h_deg, s_pct, l_pct;
};

TEST(Color, PaletteConvertsToItsHslAndBack) {
    const PaletteCase cases[] = {
        {0x12131f, 235.4f, 26.5f, 9.6f},
        {0xf3f4f8, 228.0f, 26.3f, 96.3f},
        {0x8b8cf8, 239.4f, 88.6f, 75.9f},
        {0x6366f1, 238.7f, 83.5f, 66.7f},
        {0x4ade80, 141.9f, 69.2f, 58.0f},
        {0xfbbf24, 43.3f, 96.4f, 56.3f},
        {0xf87171, 0.0f, 90.6f, 70.8f},
        {0x000000, 0, 0, 0},
        {0xffffff, 0, 0, 100},
    };
    for (const auto& c : cases) {
        kit::Hsla v = kit::rgb(c.rgb);
        // Hsla holds components in 0..1, scaled here to degrees and percent; each must match
        // within 0.05.
        EXPECT_NEAR(v.h * 360, c.h_deg, 0.05) << std::hex << c.rgb;
        EXPECT_NEAR(v.s * 100, c.s_pct, 0.05) << std::hex << c.rgb;
        EXPECT_NEAR(v.l * 100, c.l_pct, 0.05) << std::hex << c.rgb;
        // to_rgba32 packs 0xRRGGBBAA, so 0x12131f comes back as 0x12131fff with an opaque alpha
        // byte.
        EXPECT_EQ(v.to_rgba32(), c.rgb << 8 | 0xff) << std::hex << c.rgb;
    }
}

// v steps by 3 from 0 to 255, and four values of w fill the other bytes as v, w, 255-v, w. Every
// byte position sees many values, and each round trip through Hsla must be exact.
TEST(Color, EveryByteValueSurvivesTheRoundTrip) {
    for (std::uint32_t v = 0; v < 256; v += 3)
        for (std::uint32_t w : {0u, 17u, 128u, 255u}) {
            std::uint32_t rgba = v << 24 | w << 16 | (255 - v) << 8 | w;
            EXPECT_EQ(kit::rgba(rgba).to_rgba32(), rgba) << std::hex << rgba;
        }
}

TEST(Color, AlphaHelpers) {
    kit::Hsla half = kit::rgb(0x8b8cf8).with_alpha(0.5f);
    // scaled_alpha multiplies (0.5 × 0.14 = 0.07), while opacity sets alpha outright and caps it
    // at 1.
    EXPECT_FLOAT_EQ(half.scaled_alpha(0.14f).a, 0.07f);
    EXPECT_FLOAT_EQ(kit::rgb(0x4ade80).opacity(0.1f).a, 0.1f);
    EXPECT_FLOAT_EQ(kit::rgb(0x4ade80).opacity(2.0f).a, 1.0f);
    EXPECT_EQ(kit::rgba(0xffffff14).to_hex(), "#ffffff14");
    // A lightness of 0.06 gives 0.06 × 255 = 15.3, which becomes 0x0f. to_hex writes eight digits,
    // alpha included.
    EXPECT_EQ(kit::hsla(0, 0, 0.06f, 1).to_hex(), "#0f0f0fff");
}

// Mixing 0xb4 (180) towards 0x12 (18) at 0.35 gives 180 - 162 × 0.35 = 123.3, which is 0x7b. Alpha
// mixes too: 0xff to 0x00 at 0.5 is 127.5, which gives 0x80.
TEST(Color, MixMovesEachChannelTowardsTheOther) {
    struct Case {
        std::uint32_t from, to;
        float amount;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0xb4b8c8ff, 0x12131fff, 0, 0xb4b8c8ff}, {0xb4b8c8ff, 0x12131fff, 0.35f, 0x7b7e8dff},
        {0xb4b8c8ff, 0x12131fff, 1, 0x12131fff}, {0x000000ff, 0xffffff00, 0.5f, 0x80808080},
        {0x000000ff, 0xffffffff, 2, 0xffffffff},  // the amount is kept within 0..1
    };
    for (const auto& c : cases)
        EXPECT_EQ(kit::mix(kit::rgba(c.from), kit::rgba(c.to), c.amount).to_rgba32(), c.expected)
            << std::hex << c.from << " " << c.to << " " << c.amount;
}

}  // namespace
