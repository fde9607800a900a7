// The kit's built-in colour sets and the tokens derived from the roles.
#include "kit_theme.hpp"

#include "application.hpp"

namespace kit {

// This is the complete set. light_colors starts from a copy of it, so any role the light set does
// not reassign keeps the dark value.
ThemeColors dark_colors() {
    ThemeColors c;
    c.background = rgb(0x0f1117);
    c.foreground = rgb(0xe6e8ee);
    c.border = rgb(0x2a2e39);
    c.input = rgb(0x3a3f4d);
    c.muted = rgb(0x1a1d25);
    c.muted_foreground = rgb(0x9aa0ae);
    c.accent = rgb(0x222633);
    c.accent_foreground = rgb(0xe6e8ee);
    c.primary = rgb(0x5b8def);
    c.primary_hover = rgb(0x7aa2f3);
    c.primary_active = rgb(0x4677d8);
    c.primary_foreground = rgb(0xffffff);
    c.secondary = rgb(0x222633);
    c.secondary_hover = rgb(0x2c3140);
    c.secondary_active = rgb(0x353b4c);
    c.secondary_foreground = rgb(0xc9cdd6);
    c.button = rgb(0x1a1d25);
    c.button_hover = rgb(0x252a35);
    c.button_active = rgb(0x2e3442);
    c.button_foreground = rgb(0xe6e8ee);
    // These are value copies taken at this point. A set that later changes a base role must copy
    // the matching roles again, as light_colors does for the secondary_button roles.
    c.primary_button = c.primary;
    c.primary_button_hover = c.primary_hover;
    c.primary_button_active = c.primary_active;
    c.primary_button_foreground = c.primary_foreground;
    c.secondary_button = c.secondary;
    c.secondary_button_hover = c.secondary_hover;
    c.secondary_button_active = c.secondary_active;
    c.secondary_button_foreground = c.secondary_foreground;
    c.caret = c.primary;
    c.danger = rgb(0xe5484d);
    c.danger_hover = rgb(0xec6a6e);
    c.danger_active = rgb(0xc93a3f);
    c.danger_foreground = rgb(0xffffff);
    c.success = rgb(0x30a46c);
    c.success_hover = rgb(0x3cb77c);
    c.success_active = rgb(0x27895a);
    c.success_foreground = rgb(0xffffff);
    c.warning = rgb(0xf5a524);
    c.warning_hover = rgb(0xf7b548);
    c.warning_active = rgb(0xd98e16);
    c.warning_foreground = rgb(0x1b1300);
    c.info = rgb(0x3e9ce0);
    c.info_foreground = rgb(0xffffff);
    // The link roles copy the primary roles.
    c.link = c.primary;
    c.link_hover = c.primary_hover;
    c.link_active = c.primary_active;
    // The list starts out with the background colour.
    c.list = c.background;
    c.list_hover = rgb(0x1d212b);
    c.list_active = rgb(0x23304d);
    c.list_active_border = c.primary;
    c.overlay = rgba(0x00000099);
    c.popover = rgb(0x171a21);
    c.popover_foreground = c.foreground;
    c.progress_bar = c.primary;
    c.ring = c.primary;
    c.scrollbar = rgba(0x00000000);
    c.scrollbar_thumb = rgba(0xffffff33);
    c.scrollbar_thumb_hover = rgba(0xffffff55);
    c.selection = rgba(0x5b8def55);
    c.sidebar = rgb(0x12141b);
    c.sidebar_foreground = c.foreground;
    c.skeleton = rgb(0x1d212b);
    c.switch_track = rgb(0x3a3f4d);
    c.title_bar = rgb(0x12141b);
    c.title_bar_border = c.border;
    // Named hues, not bound to any component role.
    c.red = rgb(0xe5484d), c.green = rgb(0x30a46c), c.blue = rgb(0x3e63dd);
    c.yellow = rgb(0xf5d90a), c.magenta = rgb(0xd6409f), c.cyan = rgb(0x05a2c2);
    return c;
}

ThemeColors light_colors() {
    // Roles not reassigned below stay as in the dark set: the primary, danger, success, warning
    // and info roles, links, caret, ring, progress bar, selection, the transparent scrollbar track
    // and the named hues.
    ThemeColors c = dark_colors();
    c.background = rgb(0xffffff);
    c.foreground = rgb(0x16181d);
    c.border = rgb(0xe2e4ea);
    c.input = rgb(0xcfd3dc);
    c.muted = rgb(0xf3f4f7);
    c.muted_foreground = rgb(0x6b7080);
    c.accent = rgb(0xeef1f6);
    c.accent_foreground = c.foreground;
    c.secondary = rgb(0xf0f2f5);
    c.secondary_hover = rgb(0xe6e9ee);
    c.secondary_active = rgb(0xdce0e7);
    c.secondary_foreground = rgb(0x333845);
    c.button = rgb(0xffffff);
    c.button_hover = rgb(0xf3f4f7);
    c.button_active = rgb(0xe8eaef);
    c.button_foreground = c.foreground;
    // These are copied again because secondary changed above. The primary_button roles need no
    // copy, since primary is unchanged.
    c.secondary_button = c.secondary;
    c.secondary_button_hover = c.secondary_hover;
    c.secondary_button_active = c.secondary_active;
    c.secondary_button_foreground = c.secondary_foreground;
    // The list is reassigned so it follows the new background.
    c.list = c.background;
    c.list_hover = rgb(0xf3f4f7);
    c.list_active = rgb(0xe3ecfd);
    c.popover = rgb(0xffffff);
    c.popover_foreground = c.foreground;
    c.scrollbar_thumb = rgba(0x00000033);
    c.scrollbar_thumb_hover = rgba(0x00000055);
    c.sidebar = rgb(0xf7f8fa);
    c.sidebar_foreground = c.foreground;
    c.skeleton = rgb(0xeceef2);
    c.switch_track = rgb(0xcfd3dc);
    c.title_bar = rgb(0xf7f8fa);
    c.title_bar_border = c.border;
    c.overlay = rgba(0x00000040);
    return c;
}

// The tokens depend only on the colours passed in. Any change to a theme's colours must be
// followed by a new derive_tokens call, as built_in and change_theme_mode do.
ThemeTokens derive_tokens(const ThemeColors& c) {
    ThemeTokens t;
    t.input_background = c.muted;
    t.input_border = c.input;
    t.input_border_focused = c.ring;
    t.input_text = c.foreground;
    // A third of the way from muted text to the background: a hint, never mistaken for typing.
    t.input_placeholder = mix(c.muted_foreground, c.background, 0.35f);
    t.input_selection = c.selection;
    t.caret = c.caret;
    t.switch_on = c.primary;
    t.switch_off = c.switch_track;
    t.switch_thumb = c.foreground;
    t.scrollbar_track = c.scrollbar;
    t.scrollbar_thumb = c.scrollbar_thumb;
    t.scrollbar_thumb_hover = c.scrollbar_thumb_hover;
    // The primary colour with its alpha scaled by 0.15; focus_ring does the same to ring with 0.5.
    t.primary_subtle = c.primary.scaled_alpha(0.15f);
    t.focus_ring = c.ring.scaled_alpha(0.5f);
    return t;
}

namespace {

// Only mode, colours and tokens are set here. Fonts, radii, shadows and scrollbar_show keep the
// Theme defaults.
Theme built_in(ThemeMode mode) {
    Theme t;
    t.mode = mode;
    t.colors = mode == ThemeMode::Dark ? dark_colors() : light_colors();
    t.tokens = derive_tokens(t.colors);
    return t;
}

}  // namespace

void init_components(App& app, bool system_hides_scrollbars) {
    // An existing theme is left alone, so a later call with a different flag does not change
    // scrollbar_show.
    if (app.has_global<Theme>()) return;
    Theme t = built_in(ThemeMode::Light);
    t.scrollbar_show = system_hides_scrollbars ? ScrollbarShow::Scrolling : ScrollbarShow::Always;
    app.set_global(std::move(t));
}

void change_theme_mode(ThemeMode mode, App& app) {
    // theme() installs the default theme first if none exists, so this also works before
    // init_components. Only mode, colours and tokens are replaced; fonts, radii, shadows and
    // scrollbar_show set by the app are kept.
    Theme& t = theme(app);
    Theme fresh = built_in(mode);
    t.mode = mode;
    t.colors = fresh.colors;
    t.tokens = fresh.tokens;
}

Theme& theme(App& app) {
    // When no theme exists, init_components installs the light set with scrollbar_show set to
    // Always (the default flag). The second lookup then finds that theme.
    if (Theme* t = app.try_global<Theme>()) return *t;
    init_components(app);
    return *app.try_global<Theme>();
}

}  // namespace kit
