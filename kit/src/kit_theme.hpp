// The kit's theme: named colour roles, the design tokens derived from them and the metrics.
// It is an application-wide value of the App; the kit's components (switch, text input,
// scrollbar, title bar, dialog and notification layers) take their colours from it.
#pragma once

#include <string>

#include "color.hpp"

namespace kit {

class App;

enum class ThemeMode { Light, Dark };

// How scroll bars show: only while scrolling (auto-hiding, where the system hides them), while
// the pointer is over the scrolling area, or always.
enum class ScrollbarShow { Scrolling, Hover, Always };

struct ThemeColors {
    Hsla accent, accent_foreground, background, border;
    Hsla button, button_active, button_foreground, button_hover;
    Hsla primary_button, primary_button_active, primary_button_foreground, primary_button_hover;
    Hsla secondary_button, secondary_button_active, secondary_button_foreground,
        secondary_button_hover;
    Hsla caret;
    Hsla danger, danger_active, danger_foreground, danger_hover;
    Hsla foreground, input;
    Hsla info, info_foreground;
    Hsla link, link_active, link_hover;
    Hsla list, list_active, list_active_border, list_hover;
    Hsla muted, muted_foreground;
    Hsla overlay;
    Hsla popover, popover_foreground;
    Hsla primary, primary_active, primary_foreground, primary_hover;
    Hsla progress_bar, ring;
    Hsla scrollbar, scrollbar_thumb, scrollbar_thumb_hover;
    Hsla secondary, secondary_active, secondary_foreground, secondary_hover;
    Hsla selection;
    Hsla sidebar, sidebar_foreground;
    Hsla skeleton;
    Hsla success, success_active, success_foreground, success_hover;
    Hsla switch_track;
    Hsla title_bar, title_bar_border;
    Hsla warning, warning_active, warning_foreground, warning_hover;
    Hsla red, green, blue, yellow, magenta, cyan;
    bool operator==(const ThemeColors&) const = default;
};

// Colours the components use, derived from the roles.
struct ThemeTokens {
    Hsla input_background, input_border, input_border_focused, input_text, input_placeholder;
    Hsla input_selection, caret;
    Hsla switch_on, switch_off, switch_thumb;
    Hsla scrollbar_track, scrollbar_thumb, scrollbar_thumb_hover;
    Hsla primary_subtle, focus_ring;
    bool operator==(const ThemeTokens&) const = default;
};

struct Theme {
    ThemeMode mode = ThemeMode::Light;
    ThemeColors colors;
    ThemeTokens tokens;
    float font_size = 16, mono_font_size = 13;
    float radius = 6, radius_lg = 8;
    bool shadows = true;
    ScrollbarShow scrollbar_show = ScrollbarShow::Always;
    std::string font_family = "Inter", mono_font_family = "monospace";
    bool operator==(const Theme&) const = default;
};

ThemeColors dark_colors();
ThemeColors light_colors();
ThemeTokens derive_tokens(const ThemeColors& colors);

// Installs the kit's theme (the light set) unless one exists, with the scrollbar mode that
// matches the system: auto-hiding when the system hides scroll bars, else always shown.
void init_components(App& app, bool system_hides_scrollbars = false);
// Switches to the built-in colours of `mode` and recomputes the tokens.
void change_theme_mode(ThemeMode mode, App& app);
// The theme in force; installs the default one when none exists yet.
Theme& theme(App& app);

}  // namespace kit
