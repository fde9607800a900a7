// The palette and which of the kit's colour roles take which palette colour.
#include "theme.hpp"

#include "kit_theme.hpp"

namespace theme {

namespace {

void set_palette(kit::ThemeColors& c) {
    const kit::Hsla background = kit::rgba(0x12131fff), text = kit::rgba(0xf3f4f8ff),
                    border = kit::rgba(0x34374fff), input_border = kit::rgba(0x4a4e6aff),
                    popover = kit::rgba(0x23253aff), surface = kit::rgba(0x1e2033ff),
                    accent = kit::rgba(0x2b2c5aff), hover = kit::rgba(0x35377aff),
                    muted_text = kit::rgba(0xb4b8c8ff), primary = kit::rgba(0x8b8cf8ff),
                    primary_hover = kit::rgba(0xa5a6fbff), primary_active = kit::rgba(0x6366f1ff),
                    on_primary = kit::rgba(0x0e0f24ff), success = kit::rgba(0x4ade80ff),
                    warning = kit::rgba(0xfbbf24ff), danger = kit::rgba(0xf87171ff);
    c.accent = accent;
    c.accent_foreground = primary;
    c.background = background;
    c.border = border;
    c.button = surface;
    c.button_active = hover;
    c.button_foreground = text;
    c.button_hover = hover;
    c.primary_button = primary;
    c.primary_button_active = primary_active;
    c.primary_button_foreground = on_primary;
    c.primary_button_hover = primary_hover;
    c.secondary_button = accent;
    c.secondary_button_active = hover;
    c.secondary_button_foreground = primary;
    c.secondary_button_hover = hover;
    c.caret = primary;
    c.danger = danger;
    c.foreground = text;
    c.input = input_border;
    c.link = primary;
    c.link_active = primary_active;
    c.link_hover = primary_hover;
    c.list = surface;
    c.list_active = hover;
    c.list_active_border = primary;
    c.list_hover = accent;
    c.muted = surface;
    c.muted_foreground = muted_text;
    c.popover = popover;
    c.popover_foreground = text;
    c.primary = primary;
    c.primary_active = primary_active;
    c.primary_foreground = on_primary;
    c.primary_hover = primary_hover;
    c.progress_bar = primary;
    c.ring = primary;
    c.scrollbar = background;
    c.scrollbar_thumb = border;
    c.scrollbar_thumb_hover = primary;
    c.secondary = accent;
    c.secondary_active = hover;
    c.secondary_foreground = muted_text;
    c.secondary_hover = hover;
    c.selection = accent;
    c.success = success;
    c.warning = warning;
}

}  // namespace

void apply_theme(kit::App& cx) {
    kit::change_theme_mode(kit::ThemeMode::Dark, cx);
    kit::ThemeColors colors = kit::dark_colors();
    set_palette(colors);
    kit::Theme& t = kit::theme(cx);
    t.tokens = kit::derive_tokens(colors);
    t.colors = colors;
    t.radius = 8;
    t.radius_lg = 14;
    t.scrollbar_show = kit::ScrollbarShow::Always;
    t.font_size = 14;
    t.shadows = true;
}

}  // namespace theme
