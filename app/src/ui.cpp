// The widget set's element trees: fixed sizes, and colours from the application's palette.
#include "ui.hpp"

#include "palette.hpp"

namespace ui {

namespace colors {
// Each palette colour is converted through kit::rgb on every call, so nothing is cached between
// renders. white_at is the one colour built directly: pure white at the given alpha. The
// translucent surfaces, borders and hovers below are built from it, so they lighten whatever lies
// beneath them.
kit::Hsla main_text() { return kit::rgb(palette::main_text); }
kit::Hsla secondary_text() { return kit::rgb(palette::secondary_text); }
kit::Hsla muted_text() { return kit::rgb(palette::muted_text); }
kit::Hsla accent() { return kit::rgb(palette::primary); }
kit::Hsla accent_dark() { return kit::rgb(palette::primary_active); }
kit::Hsla white_at(float alpha) { return kit::hsla(0, 0, 1, alpha); }
kit::Hsla good() { return kit::rgb(palette::success); }
kit::Hsla warning() { return kit::rgb(palette::warning); }
kit::Hsla bad() { return kit::rgb(palette::danger); }
}  // namespace colors

namespace {

// The call-to-action's two colour sets.
struct CtaColors {
    // surface is the resting background, surface_hover the background that cta_hover applies, and
    // text the label colour. cta and cta_hover both take this set from cta_colors, so the resting
    // and hover looks cannot drift apart.
    kit::Hsla surface, surface_hover, text;
};

// The danger set uses the palette's bad colour at rest, a hue-0 colour at lightness 0.75 on hover,
// and text at lightness 0.12. The normal set is a near-white surface (lightness 0.97) that turns
// pure white on hover, with dark text at lightness 0.12.
CtaColors cta_colors(bool danger) {
    if (danger)
        return {colors::bad(), kit::hsla(0, 0.95f, 0.75f, 1), kit::hsla(0, 0.60f, 0.12f, 1)};
    return {kit::hsla(0, 0, 0.97f, 1), kit::white(), kit::hsla(241.2f / 360, 0.40f, 0.12f, 1)};
}

// Copies the view into a std::string before handing it to kit::text, so the element never holds
// the caller's string_view.
kit::Element label(std::string_view text) { return kit::text(std::string(text)); }

// A round badge of `tint` that centres what it holds.
kit::Element round_badge(float size, kit::Hsla tint) {
    // Width and height are both `size`, and rounded_full turns the square into a circle.
    // flex_shrink_0 keeps the circle from being squeezed by long text beside it. Text style and
    // content are left to the caller, which chains them onto the returned element.
    return kit::div()
        .flex_shrink_0()
        .w(kit::px(size))
        .h(kit::px(size))
        .rounded_full()
        .bg(tint)
        .flex()
        .items_center()
        .justify_center();
}

// A step's row: its badge, then the title over the detail.
kit::Element step_row(kit::Element badge, std::string_view title, std::string_view detail) {
    // items_start keeps the badge level with the title when the detail wraps onto more lines.
    // min_w(0) on the text column lets it shrink below its content width, so long detail wraps
    // instead of widening the row.
    return kit::div()
        .flex_row()
        .items_start()
        .gap(kit::rem(0.75))
        .child(std::move(badge))
        .child(kit::div()
                   .flex_col()
                   .gap(kit::px(2))
                   .min_w(kit::px(0))
                   .child(kit::div()
                              .text_size(kit::rem(0.875))
                              .text_color(colors::main_text())
                              .child(label(title)))
                   .child(muted(detail)));
}

}  // namespace

// The fill (white at 0.045) and the border (white at 0.08) are translucent, so a card tints the
// page behind it rather than painting a fixed colour.
kit::Element card() {
    return kit::div()
        .flex_col()
        .w_full()
        .p(kit::rem(1.25))
        .gap(kit::rem(0.75))
        .rounded(kit::px(14))
        .border_1()
        .border_color(colors::white_at(0.08f))
        .bg(colors::white_at(0.045f));
}

// The icon is 15 px in the accent colour, followed by the title at 0.875 rem and weight 600.
kit::Element card_title(kit::Icon icon, std::string_view title) {
    return kit::div()
        .flex_row()
        .items_center()
        .gap(kit::rem(0.5))
        .child(kit::icon(std::move(icon)).size(kit::px(15)).text_color(colors::accent()))
        .child(kit::div()
                   .text_size(kit::rem(0.875))
                   .font_weight(600)
                   .text_color(colors::main_text())
                   .child(label(title)));
}

// flex_1 with min_w(0) gives the text column all the width the control leaves and lets its help
// text wrap. justify_between pins the control to the right edge at its own width.
kit::Element setting_row(std::string_view text, std::string_view help, kit::Element control) {
    return kit::div()
        .flex_row()
        .w_full()
        .items_center()
        .justify_between()
        .gap(kit::rem(1))
        .pt(kit::px(6))
        .pb(kit::px(6))
        .child(kit::div()
                   .flex_col()
                   .flex_1()
                   .min_w(kit::px(0))
                   .gap(kit::px(2))
                   .child(kit::div()
                              .text_size(kit::rem(0.875))
                              .text_color(colors::main_text())
                              .child(label(text)))
                   .child(muted(help)))
        .child(std::move(control));
}

// The background is `color` with its alpha scaled by 0.14, while the text and icon use `color` at
// full strength. For example, a chip made with good() gets a faint wash of the same hue behind
// full-strength text.
kit::Element chip(std::optional<kit::Icon> icon, std::string_view text, kit::Hsla color) {
    auto pill = kit::div()
                    .flex_row()
                    .flex_shrink_0()
                    .items_center()
                    .gap(kit::rem(0.25))
                    .py(kit::px(2))
                    .px(kit::rem(0.5))
                    .rounded_full()
                    .bg(color.scaled_alpha(0.14f))
                    .text_size(kit::rem(0.75))
                    .font_weight(500)
                    .text_color(color);
    // The lvalue call adds the icon to `pill` itself, so when an icon is given it comes before the
    // label. Without an icon the pill holds only the label.
    if (icon) pill.child(kit::icon(std::move(*icon)).size(kit::px(11)));
    return std::move(pill).child(label(text));
}

// The badge tint is a fixed translucent hsla (alpha 0.16) rather than a palette colour. The number
// is drawn in the accent colour, bold, at 0.75 rem. `badge` defaults to 22 px in the header.
kit::Element step(unsigned number, std::string_view title, std::string_view detail, float badge) {
    return step_row(round_badge(badge, kit::hsla(0.66f, 0.85f, 0.66f, 0.16f))
                        .text_size(kit::rem(0.75))
                        .font_weight(700)
                        .text_color(colors::accent())
                        .child(kit::text(std::to_string(number))),
                    title, detail);
}

kit::Element alert_step(std::string_view title, std::string_view detail, float badge) {
    return step_row(
        round_badge(badge, colors::bad().opacity(0.16f))
            .child(
                kit::icon("triangle-alert").size(kit::px(badge * 0.55f)).text_color(colors::bad())),
        title, detail);
}

// muted is 0.75 rem in the muted colour; secondary below is 0.875 rem in the secondary colour.
// Both wrap the text in a div so size and colour apply to it.
kit::Element muted(std::string_view text) {
    return kit::div().text_size(kit::rem(0.75)).text_color(colors::muted_text()).child(label(text));
}

kit::Element secondary(std::string_view text) {
    return kit::div()
        .text_size(kit::rem(0.875))
        .text_color(colors::secondary_text())
        .child(label(text));
}

// Every row must be as long as the first, because columns is taken from front() alone and the
// cells are flattened row by row. An empty matrix gives a 0×0 picture without calling front().
kit::Element qr(const std::vector<std::vector<bool>>& modules, float cell) {
    // One picture rather than a box per module: a code has hundreds of modules, and each frame
    // would build, lay out and paint every one of them.
    kit::Picture code{.columns = modules.empty() ? 0 : static_cast<int>(modules.front().size()),
                      .rows = static_cast<int>(modules.size()),
                      .ink = kit::hsla(0, 0, 0.06f, 1)};
    // Appends the rows top first, so cell (r, c) lands at index r * columns + c.
    for (const auto& row : modules) code.cells.insert(code.cells.end(), row.begin(), row.end());
    // For example, 25 modules with cell 4 make a 100 px square. The padding of 4 * cell adds a
    // white margin four modules wide on each side, so the panel is 132 px across.
    float width = static_cast<float>(code.columns) * cell,
          height = static_cast<float>(code.rows) * cell;
    return kit::div()
        .flex_shrink_0()
        .p(kit::px(4 * cell))
        .rounded(kit::px(12))
        .bg(kit::white())
        .child(kit::picture(std::move(code)).w(kit::px(width)).h(kit::px(height)));
}

// The corner radius is 0.28 of the side and the icon 0.52 of it; a 40 px tile gets an 11.2 px
// radius and a 20.8 px icon. The background is a 135-degree gradient from accent to accent_dark.
kit::Element icon_tile(kit::Icon icon, float size) {
    return kit::div()
        .flex_shrink_0()
        .w(kit::px(size))
        .h(kit::px(size))
        .rounded(kit::px(0.28f * size))
        .bg(kit::linear_gradient(135, kit::stop(colors::accent(), 0),
                                 kit::stop(colors::accent_dark(), 1)))
        .flex()
        .items_center()
        .justify_center()
        .child(kit::icon(std::move(icon)).size(kit::px(0.52f * size)).text_color(kit::white()));
}

// Each hover style only sets a background, and sometimes a text colour. The resting look is set on
// the element itself, so the hover overrides just those properties.
kit::Style icon_button_hover() {
    return kit::style().bg(colors::white_at(0.10f)).text_color(colors::main_text());
}
kit::Style ghost_button_hover() { return kit::style().bg(colors::white_at(0.10f)); }
// Calls cta_colors again so the hover background matches the set cta chose for the same `danger`
// flag.
kit::Style cta_hover(bool danger) { return kit::style().bg(cta_colors(danger).surface_hover); }
kit::Style segmented_option_hover() {
    return kit::style().bg(colors::white_at(0.06f)).text_color(colors::main_text());
}
kit::Style phone_row_hover() { return kit::style().bg(colors::white_at(0.04f)); }
kit::Style nav_item_hover() {
    return kit::style().bg(colors::white_at(0.05f)).text_color(colors::main_text());
}

// A 28 px circle holding a 15 px icon. It rests in the secondary text colour, hover lifts it to
// main text, and it is always clickable.
kit::Element icon_button(kit::ElementId id, kit::Icon icon, kit::ClickHandler on_click) {
    return kit::div()
        .id(std::move(id))
        .w(kit::px(28))
        .h(kit::px(28))
        .rounded_full()
        .flex()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .text_color(colors::secondary_text())
        .hover(icon_button_hover())
        .on_click(std::move(on_click))
        .child(kit::icon(std::move(icon)).size(kit::px(15)));
}

kit::Element ghost_button(kit::ElementId id, std::optional<kit::Icon> icon, std::string_view text,
                          bool enabled, kit::ClickHandler on_click) {
    auto button = kit::div()
                      .id(std::move(id))
                      .flex_row()
                      .items_center()
                      .flex_shrink_0()
                      .py(kit::px(6))
                      .px(kit::rem(0.75))
                      .gap(kit::px(6))
                      .rounded_full()
                      .border_1()
                      .border_color(colors::white_at(0.08f))
                      .text_size(kit::rem(0.875))
                      .font_weight(500);
    // Only the enabled branch attaches the handler and the hover style. A disabled button shows
    // muted text, no fill and the default cursor, and its on_click is simply not used.
    if (enabled) {
        button.text_color(colors::main_text())
            .bg(colors::white_at(0.05f))
            .cursor_pointer()
            .hover(ghost_button_hover())
            .on_click(std::move(on_click));
    } else {
        button.text_color(colors::muted_text()).cursor_default();
    }
    // The icon is added before the label, so it sits on the left.
    if (icon) button.child(kit::icon(std::move(*icon)).size(kit::px(14)));
    return std::move(button).child(label(text));
}

kit::Element cta(kit::ElementId id, kit::Icon icon, std::string_view text, bool enabled,
                 bool danger, kit::ClickHandler on_click) {
    CtaColors set = cta_colors(danger);
    auto button = kit::div()
                      .id(std::move(id))
                      .flex_row()
                      .flex_shrink_0()
                      .items_center()
                      .justify_center()
                      .py(kit::px(11))
                      .px(kit::rem(1.5))
                      .gap(kit::rem(0.5))
                      .rounded_full()
                      .text_size(kit::rem(1))
                      .font_weight(600);
    // An enabled button takes its surface and text from `set`, and its hover comes from the same
    // danger choice.
    if (enabled) {
        button.bg(set.surface)
            .text_color(set.text)
            .cursor_pointer()
            .hover(cta_hover(danger))
            .on_click(std::move(on_click));
    } else {
        // A disabled button ignores `danger`: both kinds get the same translucent white surface
        // and muted text.
        button.bg(colors::white_at(0.12f)).text_color(colors::muted_text()).cursor_default();
    }
    return std::move(button).child(kit::icon(std::move(icon)).size(kit::px(16))).child(label(text));
}

// `selected` is indexed by the same i as `labels`, so it must hold at least as many entries.
kit::Element segmented_track(std::string_view id, const std::vector<std::string>& labels,
                             const std::vector<bool>& selected,
                             const std::function<void(std::size_t, kit::App&)>& on_click) {
    auto track = kit::div()
                     .flex_row()
                     .items_center()
                     .flex_wrap()
                     .p(kit::px(3))
                     .gap(kit::px(2))
                     .rounded_full()
                     .bg(colors::white_at(0.06f));
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Each option's id pairs the control id with its index, which is how an option is later
        // found by (id, i). The click lambda captures on_click by value, so the handler keeps
        // working after this call returns.
        auto option = kit::div()
                          .id(kit::ElementId(std::string(id), i))
                          .py(kit::px(4))
                          .px(kit::rem(0.75))
                          .rounded_full()
                          .text_size(kit::rem(0.875))
                          .font_weight(500)
                          .cursor_pointer()
                          .on_click([on_click, i](kit::App& cx) { on_click(i, cx); });
        // The selected option gets the accent_dark fill and no hover. Only unselected options
        // react to the pointer.
        if (selected[i]) option.bg(colors::accent_dark()).text_color(colors::main_text());
        else option.text_color(colors::secondary_text()).hover(segmented_option_hover());
        track.child(std::move(option).child(kit::text(labels[i])));
    }
    return track;
}

}  // namespace ui
