// Length resolution and the property-wise merge behind hover styles.
#include "style.hpp"

namespace kit {

// Px is taken as it is, Rem is scaled by `rem_px`, and Percent is taken of `percent_base`. For
// example, rem(1.5) at 16 px gives 24, and pct(50) of a 300 px base gives 150. Auto has no length
// of its own and yields nothing.
std::optional<float> Length::resolve(float rem_px, std::optional<float> percent_base) const {
    switch (unit) {
    case Unit::Px: return value;
    case Unit::Rem: return value * rem_px;
    case Unit::Percent:
        // With no definite base a percentage stays indefinite, so callers treat it like auto
        // rather than as zero.
        if (!percent_base) return std::nullopt;
        return *percent_base * value / 100.0f;
    case Unit::Auto: break;
    }
    return std::nullopt;
}

// The two stops keep the order given, `from` first.
LinearGradient linear_gradient(float angle, ColorStop from, ColorStop to) {
    return {angle, {from, to}};
}

namespace {

template <class T>
void take(std::optional<T>& mine, const std::optional<T>& theirs) {
    // An unset property of the override leaves ours untouched; a set one replaces ours even when
    // ours was set.
    if (theirs) mine = theirs;
}

// Sides merge one by one, so a hover style that sets only the left padding keeps the other three.
template <class T>
void take(Edges<std::optional<T>>& mine, const Edges<std::optional<T>>& theirs) {
    take(mine.top, theirs.top);
    take(mine.right, theirs.right);
    take(mine.bottom, theirs.bottom);
    take(mine.left, theirs.left);
}

}  // namespace

// Each StyleProps field needs its own line here; a field left out would never be overridden by a
// hover style.
void StyleProps::merge(const StyleProps& o) {
    take(display, o.display);
    take(direction, o.direction);
    take(wrap, o.wrap);
    take(gap_x, o.gap_x);
    take(gap_y, o.gap_y);
    take(padding, o.padding);
    take(margin, o.margin);
    take(width, o.width);
    take(height, o.height);
    take(min_width, o.min_width);
    take(min_height, o.min_height);
    take(max_width, o.max_width);
    take(max_height, o.max_height);
    take(grow, o.grow);
    take(shrink, o.shrink);
    take(basis, o.basis);
    take(align_items, o.align_items);
    take(align_self, o.align_self);
    take(justify, o.justify);
    take(position, o.position);
    take(inset, o.inset);
    take(overflow_x, o.overflow_x);
    take(overflow_y, o.overflow_y);
    take(stable_gutter, o.stable_gutter);
    take(radius, o.radius);
    take(border_widths, o.border_widths);
    take(border_color, o.border_color);
    take(background, o.background);
    take(cursor, o.cursor);
    take(text_size, o.text_size);
    take(line_height, o.line_height);
    take(font_weight, o.font_weight);
    take(text_color, o.text_color);
    take(nowrap, o.nowrap);
    take(ellipsis, o.ellipsis);
    take(break_anywhere, o.break_anywhere);
}

}  // namespace kit
