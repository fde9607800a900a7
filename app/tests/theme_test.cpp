// The application's theme in the kit: mode, metrics, the 47 roles it sets and the ones it leaves.
#include <gtest/gtest.h>

#include "application.hpp"
#include "kit_theme.hpp"
#include "theme.hpp"

namespace {

using Role = kit::Hsla kit::ThemeColors::*;

// name labels a failing check, role selects the colour through a pointer to member, and rgba is
// the expected to_rgba32 value: red, green, blue and alpha, one byte each. Every entry is opaque
// (alpha ff).
struct RoleCase {
    const char* name;
    Role role;
    std::uint32_t rgba;
};

const RoleCase roles[] = {
    {"accent", &kit::ThemeColors::accent, 0x2b2c5aff},
    {"accent foreground", &kit::ThemeColors::accent_foreground, 0x8b8cf8ff},
    {"background", &kit::ThemeColors::background, 0x12131fff},
    {"border", &kit::ThemeColors::border, 0x34374fff},
    {"button", &kit::ThemeColors::button, 0x1e2033ff},
    {"button active", &kit::ThemeColors::button_active, 0x35377aff},
    {"button foreground", &kit::ThemeColors::button_foreground, 0xf3f4f8ff},
    {"button hover", &kit::ThemeColors::button_hover, 0x35377aff},
    {"primary button", &kit::ThemeColors::primary_button, 0x8b8cf8ff},
    {"primary button active", &kit::ThemeColors::primary_button_active, 0x6366f1ff},
    {"primary button foreground", &kit::ThemeColors::primary_button_foreground, 0x0e0f24ff},
    {"primary button hover", &kit::ThemeColors::primary_button_hover, 0xa5a6fbff},
    {"secondary button", &kit::ThemeColors::secondary_button, 0x2b2c5aff},
    {"secondary button active", &kit::ThemeColors::secondary_button_active, 0x35377aff},
    {"secondary button foreground", &kit::ThemeColors::secondary_button_foreground, 0x8b8cf8ff},
    {"secondary button hover", &kit::ThemeColors::secondary_button_hover, 0x35377aff},
    {"caret", &kit::ThemeColors::caret, 0x8b8cf8ff},
    {"danger", &kit::ThemeColors::danger, 0xf87171ff},
    {"foreground", &kit::ThemeColors::foreground, 0xf3f4f8ff},
    {"input border", &kit::ThemeColors::input, 0x4a4e6aff},
    {"link", &kit::ThemeColors::link, 0x8b8cf8ff},
    {"link active", &kit::ThemeColors::link_active, 0x6366f1ff},
    {"link hover", &kit::ThemeColors::link_hover, 0xa5a6fbff},
    {"list", &kit::ThemeColors::list, 0x1e2033ff},
    {"list active", &kit::ThemeColors::list_active, 0x35377aff},
    {"list active border", &kit::ThemeColors::list_active_border, 0x8b8cf8ff},
    {"list hover", &kit::ThemeColors::list_hover, 0x2b2c5aff},
    {"muted", &kit::ThemeColors::muted, 0x1e2033ff},
    {"muted foreground", &kit::ThemeColors::muted_foreground, 0xb4b8c8ff},
    {"popover", &kit::ThemeColors::popover, 0x23253aff},
    {"popover foreground", &kit::ThemeColors::popover_foreground, 0xf3f4f8ff},
    {"primary", &kit::ThemeColors::primary, 0x8b8cf8ff},
    {"primary active", &kit::ThemeColors::primary_active, 0x6366f1ff},
    {"primary foreground", &kit::ThemeColors::primary_foreground, 0x0e0f24ff},
    {"primary hover", &kit::ThemeColors::primary_hover, 0xa5a6fbff},
    {"progress bar", &kit::ThemeColors::progress_bar, 0x8b8cf8ff},
    {"ring", &kit::ThemeColors::ring, 0x8b8cf8ff},
    {"scrollbar track", &kit::ThemeColors::scrollbar, 0x12131fff},
    {"scrollbar thumb", &kit::ThemeColors::scrollbar_thumb, 0x34374fff},
    {"scrollbar thumb hover", &kit::ThemeColors::scrollbar_thumb_hover, 0x8b8cf8ff},
    {"secondary", &kit::ThemeColors::secondary, 0x2b2c5aff},
    {"secondary active", &kit::ThemeColors::secondary_active, 0x35377aff},
    {"secondary foreground", &kit::ThemeColors::secondary_foreground, 0xb4b8c8ff},
    {"secondary hover", &kit::ThemeColors::secondary_hover, 0x35377aff},
    {"selection", &kit::ThemeColors::selection, 0x2b2c5aff},
    {"success", &kit::ThemeColors::success, 0x4ade80ff},
    {"warning", &kit::ThemeColors::warning, 0xfbbf24ff},
};

// The system is said to hide scrollbars, yet after apply_theme scrollbar_show must still be
// Always.
TEST(Theme, SetsDarkModeAndMetrics) {
    kit::App cx;
    kit::init_components(cx, /*system_hides_scrollbars=*/true);
    theme::apply_theme(cx);
    const kit::Theme& t = kit::theme(cx);
    EXPECT_EQ(t.mode, kit::ThemeMode::Dark);
    EXPECT_EQ(t.font_size, 14);
    EXPECT_EQ(t.radius, 8);
    EXPECT_EQ(t.radius_lg, 14);
    EXPECT_TRUE(t.shadows);
    EXPECT_EQ(t.scrollbar_show, kit::ScrollbarShow::Always);
}

TEST(Theme, WritesThePaletteIntoItsRoles) {
    // Fails at compile time if a role is added to or dropped from the table without the count of
    // 47 being changed.
    static_assert(std::size(roles) == 47);
    kit::App cx;
    kit::init_components(cx);
    theme::apply_theme(cx);
    const kit::ThemeColors& c = kit::theme(cx).colors;
    // c.*(r.role) reads the member that the pointer names, so one loop checks all 47 roles.
    for (const auto& r : roles) EXPECT_EQ((c.*(r.role)).to_rgba32(), r.rgba) << r.name;
}

TEST(Theme, LeavesOtherRolesAtTheKitsDarkValues) {
    kit::App cx;
    kit::init_components(cx);
    // Switching to Light first shows that apply_theme sets the mode back to dark and resets the
    // roles it doesn't edit to the kit's dark values, rather than leaving the light ones.
    kit::change_theme_mode(kit::ThemeMode::Light, cx);
    theme::apply_theme(cx);
    // The & binds to c only: dark is a separate const copy of the kit's dark colours.
    const kit::ThemeColors &c = kit::theme(cx).colors, dark = kit::dark_colors();
    // Five roles absent from the table; each must equal the kit's dark value exactly.
    for (Role r :
         {&kit::ThemeColors::danger_foreground, &kit::ThemeColors::success_foreground,
          &kit::ThemeColors::switch_track, &kit::ThemeColors::title_bar, &kit::ThemeColors::red})
        EXPECT_EQ(c.*r, dark.*r);
}

TEST(Theme, TokensFollowTheEditedColours) {
    kit::App cx;
    // No init_components here: apply_theme must also work on a bare App.
    theme::apply_theme(cx);
    const kit::ThemeTokens& t = kit::theme(cx).tokens;
    EXPECT_EQ(t.switch_on.to_rgba32(), 0x8b8cf8ffu);
    // Compared with alpha forced to 1, so only its colour has to equal primary's, whatever alpha
    // it carries.
    EXPECT_EQ(t.primary_subtle.with_alpha(1).to_rgba32(), 0x8b8cf8ffu);
    EXPECT_EQ(t.input_border.to_rgba32(), 0x4a4e6affu);
    // The whole token set must equal what derive_tokens gives for the final colours, so tokens are
    // recomputed after the palette edits, not left from the kit's defaults.
    EXPECT_EQ(t, kit::derive_tokens(kit::theme(cx).colors));
}

}  // namespace
