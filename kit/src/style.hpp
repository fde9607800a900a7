// Style properties of an element and the fluent setters that page code writes them with.
// Every property is optional: an unset one takes its default (or, for text properties, the
// parent's value), and a hover style overrides only the properties it sets.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "color.hpp"

namespace kit {

struct Length {
    enum class Unit : std::uint8_t { Auto, Px, Rem, Percent };
    Unit unit = Unit::Auto;
    float value = 0;

    bool is_auto() const { return unit == Unit::Auto; }
    // In px; a percentage needs a definite base, else the length is indefinite.
    std::optional<float> resolve(float rem_px, std::optional<float> percent_base) const;
    bool operator==(const Length&) const = default;
};

constexpr Length px(float v) { return {Length::Unit::Px, v}; }
constexpr Length rem(float v) { return {Length::Unit::Rem, v}; }
constexpr Length pct(float percent) { return {Length::Unit::Percent, percent}; }
constexpr Length auto_length() { return {}; }

template <class T>
struct Edges {
    T top{}, right{}, bottom{}, left{};
    bool operator==(const Edges&) const = default;
};

enum class Display : std::uint8_t { Block, Flex };
enum class Direction : std::uint8_t { Row, Column };
enum class Align : std::uint8_t { Start, Center, End, Stretch };
enum class Justify : std::uint8_t { Start, Center, End, SpaceBetween, SpaceAround, SpaceEvenly };
enum class Position : std::uint8_t { Relative, Absolute };
enum class Overflow : std::uint8_t { Visible, Hidden, Scroll };
enum class Cursor : std::uint8_t { Default, Pointer, Text, Grab };

struct ColorStop {
    Hsla color;
    float position = 0;  // 0..1 along the gradient line
    bool operator==(const ColorStop&) const = default;
};

// A CSS-style linear gradient: 0 degrees points up, 90 to the right, 180 down.
struct LinearGradient {
    float angle = 180;
    std::vector<ColorStop> stops;
    bool operator==(const LinearGradient&) const = default;
};

LinearGradient linear_gradient(float angle, ColorStop from, ColorStop to);
inline ColorStop stop(Hsla color, float position) { return {color, position}; }

using Background = std::variant<Hsla, LinearGradient>;

struct StyleProps {
    // Box and flex layout.
    std::optional<Display> display;
    std::optional<Direction> direction;
    std::optional<bool> wrap;
    std::optional<Length> gap_x, gap_y;
    Edges<std::optional<Length>> padding, margin;  // a margin of auto_length() is automatic
    std::optional<Length> width, height, min_width, min_height, max_width, max_height;
    std::optional<float> grow, shrink;
    std::optional<Length> basis;
    std::optional<Align> align_items, align_self;
    std::optional<Justify> justify;
    std::optional<Position> position;
    Edges<std::optional<Length>> inset;
    std::optional<Overflow> overflow_x, overflow_y;
    std::optional<bool> stable_gutter;  // CSS scrollbar-gutter: stable (true) or auto (false)
    // Painting.
    std::optional<Length> radius;
    Edges<std::optional<Length>> border_widths;
    std::optional<Hsla> border_color;
    std::optional<Background> background;
    std::optional<Cursor> cursor;
    // Text, inherited by children as in CSS.
    std::optional<Length> text_size, line_height;
    std::optional<int> font_weight;
    std::optional<Hsla> text_color;
    std::optional<bool> nowrap, ellipsis;
    std::optional<bool> break_anywhere;  // CSS overflow-wrap: anywhere (true) or normal (false)

    // Takes every property that `over` sets.
    void merge(const StyleProps& over);
    bool operator==(const StyleProps&) const = default;
};

// Fluent setters shared by Style (for hover styles) and Element. Each has an lvalue and an
// rvalue form so that a chain on a temporary element moves instead of copying its subtree.
#define KIT_FLUENT(decl, ...)     \
    Self& decl& {                 \
        StyleProps& s = props();  \
        __VA_ARGS__;              \
        return self();            \
    }                             \
    Self&& decl&& {               \
        StyleProps& s = props();  \
        __VA_ARGS__;              \
        return std::move(self()); \
    }

template <class Self>
class Fluent {
public:
    // Flex containers.
    KIT_FLUENT(flex(), s.display = Display::Flex)
    KIT_FLUENT(flex_row(), s.display = Display::Flex; s.direction = Direction::Row)
    KIT_FLUENT(flex_col(), s.display = Display::Flex; s.direction = Direction::Column)
    KIT_FLUENT(flex_wrap(), s.wrap = true)
    KIT_FLUENT(gap(Length v), s.gap_x = v; s.gap_y = v)
    KIT_FLUENT(gap_x(Length v), s.gap_x = v)
    KIT_FLUENT(gap_y(Length v), s.gap_y = v)
    KIT_FLUENT(items_start(), s.align_items = Align::Start)
    KIT_FLUENT(items_center(), s.align_items = Align::Center)
    KIT_FLUENT(items_end(), s.align_items = Align::End)
    KIT_FLUENT(justify_start(), s.justify = Justify::Start)
    KIT_FLUENT(justify_center(), s.justify = Justify::Center)
    KIT_FLUENT(justify_end(), s.justify = Justify::End)
    KIT_FLUENT(justify_between(), s.justify = Justify::SpaceBetween)
    KIT_FLUENT(justify_around(), s.justify = Justify::SpaceAround)
    KIT_FLUENT(justify_evenly(), s.justify = Justify::SpaceEvenly)
    // Flex items.
    KIT_FLUENT(flex_1(), s.grow = 1; s.shrink = 1; s.basis = pct(0))
    KIT_FLUENT(flex_grow(float v = 1), s.grow = v)
    KIT_FLUENT(flex_shrink(float v = 1), s.shrink = v)
    KIT_FLUENT(flex_shrink_0(), s.shrink = 0)
    KIT_FLUENT(flex_basis(Length v), s.basis = v)
    // Sizes.
    KIT_FLUENT(w(Length v), s.width = v)
    KIT_FLUENT(h(Length v), s.height = v)
    KIT_FLUENT(size(Length v), s.width = v; s.height = v)
    KIT_FLUENT(w_full(), s.width = pct(100))
    KIT_FLUENT(h_full(), s.height = pct(100))
    KIT_FLUENT(size_full(), s.width = pct(100); s.height = pct(100))
    KIT_FLUENT(min_w(Length v), s.min_width = v)
    KIT_FLUENT(min_h(Length v), s.min_height = v)
    KIT_FLUENT(max_w(Length v), s.max_width = v)
    KIT_FLUENT(max_h(Length v), s.max_height = v)
    // Padding and margin; auto_length() as a margin takes the free space.
    KIT_FLUENT(p(Length v), s.padding = {v, v, v, v})
    KIT_FLUENT(px(Length v), s.padding.left = v; s.padding.right = v)
    KIT_FLUENT(py(Length v), s.padding.top = v; s.padding.bottom = v)
    KIT_FLUENT(pt(Length v), s.padding.top = v)
    KIT_FLUENT(pr(Length v), s.padding.right = v)
    KIT_FLUENT(pb(Length v), s.padding.bottom = v)
    KIT_FLUENT(pl(Length v), s.padding.left = v)
    KIT_FLUENT(m(Length v), s.margin = {v, v, v, v})
    KIT_FLUENT(mt(Length v), s.margin.top = v)
    KIT_FLUENT(mr(Length v), s.margin.right = v)
    KIT_FLUENT(mb(Length v), s.margin.bottom = v)
    KIT_FLUENT(ml(Length v), s.margin.left = v)
    KIT_FLUENT(mx_auto(), s.margin.left = auto_length(); s.margin.right = auto_length())
    // Positioning: an absolute element is placed against its parent's padding box.
    KIT_FLUENT(relative(), s.position = Position::Relative)
    KIT_FLUENT(absolute(), s.position = Position::Absolute)
    KIT_FLUENT(top(Length v), s.inset.top = v)
    KIT_FLUENT(right(Length v), s.inset.right = v)
    KIT_FLUENT(bottom(Length v), s.inset.bottom = v)
    KIT_FLUENT(left(Length v), s.inset.left = v)
    KIT_FLUENT(overflow_hidden(), s.overflow_x = Overflow::Hidden; s.overflow_y = Overflow::Hidden)
    KIT_FLUENT(overflow_y_scroll(), s.overflow_y = Overflow::Scroll)
    // Whether a scroll container keeps room for its bar even while its content fits (CSS
    // scrollbar-gutter: stable), so that the content stays put when the bar comes and goes.
    KIT_FLUENT(scrollbar_gutter_stable(bool on = true), s.stable_gutter = on)
    // Painting.
    KIT_FLUENT(rounded(Length v), s.radius = v)
    KIT_FLUENT(rounded_full(), s.radius = kit::px(9999))
    KIT_FLUENT(border(Length v), s.border_widths = {v, v, v, v})
    KIT_FLUENT(border_1(), s.border_widths = {kit::px(1), kit::px(1), kit::px(1), kit::px(1)})
    KIT_FLUENT(border_r(Length v), s.border_widths.right = v)
    KIT_FLUENT(border_color(Hsla c), s.border_color = c)
    KIT_FLUENT(bg(Hsla c), s.background = c)
    KIT_FLUENT(bg(LinearGradient g), s.background = std::move(g))
    KIT_FLUENT(cursor(Cursor c), s.cursor = c)
    KIT_FLUENT(cursor_pointer(), s.cursor = Cursor::Pointer)
    KIT_FLUENT(cursor_default(), s.cursor = Cursor::Default)
    // Text.
    KIT_FLUENT(text_size(Length v), s.text_size = v)
    KIT_FLUENT(line_height(Length v), s.line_height = v)
    KIT_FLUENT(font_weight(int v), s.font_weight = v)
    KIT_FLUENT(text_color(Hsla c), s.text_color = c)
    KIT_FLUENT(whitespace_nowrap(), s.nowrap = true)
    // Whether a word longer than its line breaks inside it (CSS overflow-wrap: anywhere) or runs
    // out of its box (normal). Windows break anywhere unless told otherwise.
    KIT_FLUENT(overflow_wrap_anywhere(bool on = true), s.break_anywhere = on)
    // One line, cut with an ellipsis; also clips like CSS overflow: hidden.
    KIT_FLUENT(truncate(), s.nowrap = true; s.ellipsis = true; s.overflow_x = Overflow::Hidden;
               s.overflow_y = Overflow::Hidden)

private:
    Self& self() { return static_cast<Self&>(*this); }
    StyleProps& props() { return self().style_props(); }
};

class Style : public Fluent<Style> {
public:
    StyleProps& style_props() { return props_; }
    const StyleProps& style_props() const { return props_; }
    bool operator==(const Style&) const = default;

private:
    StyleProps props_;
};

// An empty style, for hover styles: `kit::style().bg(...)`.
inline Style style() { return {}; }

}  // namespace kit
