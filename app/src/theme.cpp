// The palette and which of the kit's colour roles take which palette colour.
#include "theme.hpp"

#include "kit_theme.hpp"
#include "palette.hpp"

namespace theme {

namespace {

// Overwrites only the roles assigned below; any role left out keeps its value from
// `kit::dark_colors()`. Each palette colour is converted to Hsla once and then reused across
// several roles.
void set_palette(kit::ThemeColors& c) {
    const kit::Hsla background = kit::rgb(palette::background), text = kit::rgb(palette::main_text),
                    border = kit::rgb(palette::border),
                    input_border = kit::rgb(palette::input_border),
                    popover = kit::rgb(palette::popover), surface = kit::rgb(palette::surface),
                    accent = kit::rgb(palette::accent_surface),
                    hover = kit::rgb(palette::hover_surface),
                    secondary_text = kit::rgb(palette::secondary_text),
                    primary = kit::rgb(palette::primary),
                    primary_hover = kit::rgb(palette::primary_hover),
                    primary_active = kit::rgb(palette::primary_active),
                    on_primary = kit::rgb(palette::on_primary),
                    success = kit::rgb(palette::success), warning = kit::rgb(palette::warning),
                    danger = kit::rgb(palette::danger);
    // The accent surface carries primary-coloured text, and secondary buttons repeat that pairing;
    // their hover and active states share the one hover surface.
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
    c.muted_foreground = secondary_text;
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
    c.secondary_foreground = secondary_text;
    c.secondary_hover = hover;
    c.selection = accent;
    c.success = success;
    c.warning = warning;
}

}  // namespace

// The order is needed: the palette is laid over the stock dark colours first, and the tokens are
// then derived from the finished colours. Deriving them before `set_palette` would give tokens for
// the stock colours, which would not match `t.colors`.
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
