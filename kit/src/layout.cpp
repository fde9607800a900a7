// The flex layout. One function, Engine::run, sizes a node for given inputs and, when asked to
// arrange, places its children (relative to the node) and arranges them in turn. A final pass
// turns the positions into window coordinates and applies scroll offsets.
//
// A flex container follows CSS Flexible Box Layout §9, in these named steps:
//   9.2  available space, 9.2.3 flex base size and hypothetical main size,
//   9.3  collect items into lines (wrapping), 9.7 resolve flexible lengths (with freezing),
//   9.4  cross sizes of items and lines, align-content stretch, align-self: stretch,
//   9.5  main-axis alignment (auto margins first, then justify-content),
//   9.6  cross-axis alignment (auto margins, then align-self).
// Gaps are added between items and between lines. A block box (the default) is laid out as a
// column whose items neither grow nor shrink, which is how CSS block layout sizes plain boxes.
#include "layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "utf8.hpp"

namespace kit {

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
using Opt = std::optional<float>;

struct Size {
    float w = 0, h = 0;
};

struct Insets {
    float top = 0, right = 0, bottom = 0, left = 0;
    float x() const { return left + right; }
    float y() const { return top + bottom; }
};

// A node's own sizes, resolved against its containing block.
struct Sizes {
    Opt w, h;
    float min_w = 0, min_h = 0, max_w = inf, max_h = inf;
    bool auto_min_w = true, auto_min_h = true;
};

struct Item {
    LayoutNode* node = nullptr;
    Sizes sz;
    Insets margin;
    bool auto_margin[4] = {};  // top, right, bottom, left
    float base = 0, hyp = 0, min_main = 0, max_main = inf, target = 0;
    bool min_known = false, frozen = false;
    float violation = 0;
    float cross = 0, main_pos = 0, cross_pos = 0;
    Align align = Align::Stretch;
    bool stretch = false;
    float grow = 0, shrink = 1;  // block boxes neither grow nor shrink
};

struct Line {
    std::size_t begin = 0, end = 0;
    float cross = 0, cross_pos = 0;
};

// One flex container's axes and space (§9.2); a block box is a column that does not wrap.
struct Flex {
    bool block = true, row = false, wrap = false;
    Insets pb;
    Opt inner_w, inner_h, inner_main, inner_cross;
    float avail_main = 0, avail_cross = 0, gap_main = 0, gap_cross = 0;

    float main_margin(const Item& it) const { return row ? it.margin.x() : it.margin.y(); }
    float cross_margin(const Item& it) const { return row ? it.margin.y() : it.margin.x(); }
};

float clampf(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

Opt text_of_length(const std::optional<Length>& l, float rem, Opt base) {
    return l ? l->resolve(rem, base) : std::nullopt;
}

// The width a stretched item of a column takes: the column's width less its margins, within
// its own limits.
float stretched_width(const Item& it, float inner_cross) {
    return clampf(inner_cross - it.margin.x(), it.sz.min_w, std::max(it.sz.min_w, it.sz.max_w));
}

bool is_text(const LayoutNode& n) {
    return std::holds_alternative<TextContent>(n.element->element_content());
}

class Engine {
public:
    explicit Engine(const LayoutInput& in) : in_(in) {}

    bool prepare(LayoutNode& n, const Element& e, const TextStyle& inherited,
                 const LayoutNode* previous);
    Size run(LayoutNode& n, Opt kw, Opt kh, float aw, float ah, bool arrange);
    void to_window(LayoutNode& n, float ox, float oy);
    Sizes sizes(const LayoutNode& n, Opt base_w, Opt base_h) const;

private:
    Size measure_text(LayoutNode& n, Opt kw, Opt kh, float aw);
    Size flex(LayoutNode& n, Opt kw, Opt kh, float aw, float ah, bool arrange);
    Size measure_item(Item& it, Opt kw, Opt kh, float aw, float ah);
    Flex flex_context(const LayoutNode& n, Opt kw, Opt kh, float aw, float ah) const;
    std::vector<Item> collect_items(LayoutNode& n, const Flex& f);
    void base_size(Item& it, const Flex& f);
    Opt column_item_width(const Item& it, const Flex& f) const;
    float auto_min_main(Item& it, const Flex& f);
    float container_main_size(std::vector<Item>& items, const std::vector<Line>& lines,
                              const Flex& f);
    void resolve_flexible(std::vector<Item>& items, const Line& line, float main_size,
                          const Flex& f);
    float cross_sizes(std::vector<Item>& items, std::vector<Line>& lines, const Flex& f);
    void place_absolute(LayoutNode& n, LayoutNode& child, Size own);
    Insets edges(const Edges<std::optional<Length>>& e, Opt base) const;
    Insets padding_border(const LayoutNode& n) const;

    const LayoutInput& in_;
};

Insets Engine::edges(const Edges<std::optional<Length>>& e, Opt base) const {
    auto v = [&](const std::optional<Length>& l) {
        return text_of_length(l, in_.rem, base).value_or(0);
    };
    return {v(e.top), v(e.right), v(e.bottom), v(e.left)};
}

Insets Engine::padding_border(const LayoutNode& n) const {
    Insets p = edges(n.style.padding, std::nullopt), b = edges(n.style.border_widths, std::nullopt);
    return {p.top + b.top, p.right + b.right, p.bottom + b.bottom, p.left + b.left};
}

Sizes Engine::sizes(const LayoutNode& n, Opt base_w, Opt base_h) const {
    const StyleProps& s = n.style;
    Sizes z;
    z.w = text_of_length(s.width, in_.rem, base_w);
    z.h = text_of_length(s.height, in_.rem, base_h);
    if (auto v = text_of_length(s.min_width, in_.rem, base_w)) z.min_w = *v, z.auto_min_w = false;
    if (auto v = text_of_length(s.min_height, in_.rem, base_h)) z.min_h = *v, z.auto_min_h = false;
    if (auto v = text_of_length(s.max_width, in_.rem, base_w)) z.max_w = *v;
    if (auto v = text_of_length(s.max_height, in_.rem, base_h)) z.max_h = *v;
    // Padding and border never fit in less than themselves (border-box sizing).
    Insets pb = padding_border(n);
    z.min_w = std::max(z.min_w, pb.x());
    z.min_h = std::max(z.min_h, pb.y());
    if (z.w) z.w = clampf(*z.w, z.min_w, std::max(z.min_w, z.max_w));
    if (z.h) z.h = clampf(*z.h, z.min_h, std::max(z.min_h, z.max_h));
    return z;
}

// Whether a node lays out as `was` did, given the same constraints: the same style in force,
// inherited text, text and scroll bar room; children are compared on their own.
bool same_sizing(const LayoutNode& n, const LayoutNode& was) {
    if (!(n.style == was.style) || !(n.text == was.text) || n.gutter != was.gutter ||
        was.gutter_checked || n.children.size() != was.children.size() ||
        is_text(n) != is_text(was))
        return false;
    return !is_text(n) || std::get<TextContent>(n.element->element_content()).text ==
                              std::get<TextContent>(was.element->element_content()).text;
}

// Returns whether the subtree sizes as `previous` did; its sizes then carry over.
bool Engine::prepare(LayoutNode& n, const Element& e, const TextStyle& inherited,
                     const LayoutNode* previous) {
    n.element = &e;
    const ElementId* id = e.element_id() ? &*e.element_id() : nullptr;
    n.hovered = id && in_.hovered && in_.hovered->contains(*id);
    n.style = e.resolved_style(n.hovered);
    const StyleProps& s = n.style;
    n.text = inherited;
    if (s.text_size)
        n.text.size = s.text_size->resolve(in_.rem, inherited.size).value_or(inherited.size);
    if (s.line_height)
        n.text.line_height = s.line_height->resolve(in_.rem, n.text.size).value_or(0);
    if (s.font_weight) n.text.weight = *s.font_weight;
    if (s.text_color) n.text.color = *s.text_color;
    if (s.nowrap) n.text.nowrap = *s.nowrap;
    if (s.ellipsis) n.text.ellipsis = *s.ellipsis;
    if (s.break_anywhere) n.text.break_anywhere = *s.break_anywhere;
    Insets b = edges(s.border_widths, std::nullopt);
    n.borders = {b.top, b.right, b.bottom, b.left};
    n.scrolls = s.overflow_y == Overflow::Scroll;
    n.gutter = n.scrolls && (s.stable_gutter.value_or(false) ||
                             (id && in_.had_scrollbar && in_.had_scrollbar->contains(*id)))
                   ? in_.scrollbar
                   : 0;
    n.clips = n.scrolls || s.overflow_y == Overflow::Hidden || s.overflow_x == Overflow::Hidden;
    const auto& kids = e.child_elements();
    n.children.resize(kids.size());
    bool same = previous && same_sizing(n, *previous);
    for (std::size_t i = 0; i < kids.size(); ++i)
        same &=
            prepare(n.children[i], kids[i], n.text,
                    previous && i < previous->children.size() ? &previous->children[i] : nullptr);
    if (same) {
        n.memo = previous->memo;
        n.was = previous;
    }
    return same;
}

// A subtree arranged in the size it had in the previous layout, where it sized the same: the
// boxes found there.
void reuse_arrangement(LayoutNode& n, const LayoutNode& was) {
    n.scroll_max = was.scroll_max;
    n.arranged_w = was.arranged_w;
    n.arranged_h = was.arranged_h;
    for (std::size_t i = 0; i < n.children.size(); ++i) {
        n.children[i].box = was.children[i].local;
        reuse_arrangement(n.children[i], was.children[i]);
    }
}

Size Engine::run(LayoutNode& n, Opt kw, Opt kh, float aw, float ah, bool arrange) {
    float key[4] = {kw.value_or(-1), kh.value_or(-1), kw ? 0 : aw, kh ? 0 : ah};
    bool text = is_text(n);
    if (!arrange || text) {  // a text run has nothing to arrange
        for (int i = 0; i < n.memo.count; ++i) {
            const auto& e = n.memo.entries[i];
            if (std::equal(key, key + 4, e.in)) return {e.w, e.h};
        }
    }
    Size r;
    if (arrange && n.was && kw && kh && n.was->arranged_w == *kw && n.was->arranged_h == *kh) {
        reuse_arrangement(n, *n.was);
        r = {*kw, *kh};
    } else {
        r = text ? measure_text(n, kw, kh, aw) : flex(n, kw, kh, aw, ah, arrange);
    }
    auto& slot = n.memo.entries[n.memo.next];
    std::copy(key, key + 4, slot.in);
    slot.w = r.w, slot.h = r.h;
    n.memo.next = (n.memo.next + 1) % SizeMemo::size;
    n.memo.count = std::min(n.memo.count + 1, SizeMemo::size);
    return r;
}

// A text run is sized like an inline formatting context: fit-content width, wrapped height.
Size Engine::measure_text(LayoutNode& n, Opt kw, Opt kh, float aw) {
    const std::string& s = std::get<TextContent>(n.element->element_content()).text;
    TextMeasurer& m = *in_.measurer;
    const TextStyle& t = n.text;
    Size r;
    if (kw) {
        r.w = *kw;
        r.h = m.measure(s, t, t.nowrap ? Opt() : kw).height;
    } else {
        TextSize max = m.measure(s, t, std::nullopt);
        if (t.nowrap || max.width <= aw) {
            r = {max.width, max.height};
        } else {
            float min = m.measure(s, t, 0.0f).width;
            r.w = std::max(min, aw);
            r.h = m.measure(s, t, r.w).height;
        }
    }
    if (kh) r.h = *kh;
    return r;
}

Size Engine::measure_item(Item& it, Opt kw, Opt kh, float aw, float ah) {
    if (!kw && it.sz.w) kw = it.sz.w;
    if (!kh && it.sz.h) kh = it.sz.h;
    Size r = run(*it.node, kw, kh, std::min(aw, it.sz.max_w), std::min(ah, it.sz.max_h), false);
    if (!kw) r.w = clampf(r.w, it.sz.min_w, std::max(it.sz.min_w, it.sz.max_w));
    if (!kh) r.h = clampf(r.h, it.sz.min_h, std::max(it.sz.min_h, it.sz.max_h));
    return r;
}

// §9.2.3: the flex base size and the hypothetical main size of one item.
void Engine::base_size(Item& it, const Flex& f) {
    const StyleProps& s = it.node->style;
    Opt basis = s.basis ? s.basis->resolve(in_.rem, f.inner_main) : std::nullopt;
    Opt spec_main = f.row ? it.sz.w : it.sz.h;
    if (basis) {
        it.base = *basis;  // A: a definite flex-basis
    } else if (spec_main) {
        it.base = *spec_main;  // auto basis: the main size property
    } else if (f.row) {        // E: the content size, fit-content
        it.base = measure_item(it, std::nullopt, it.sz.h, f.avail_main - f.main_margin(it), inf).w;
    } else {
        Opt width = column_item_width(it, f);
        it.base = measure_item(it, width, std::nullopt,
                               width ? *width : f.avail_cross - it.margin.x(), inf)
                      .h;
    }
    it.max_main = f.row ? it.sz.max_w : it.sz.max_h;
    bool auto_min = f.row ? it.sz.auto_min_w : it.sz.auto_min_h;
    it.min_main = f.row ? it.sz.min_w : it.sz.min_h;
    it.min_known = !auto_min;
    // The automatic minimum only matters when the base could be below the content size. With a
    // main size and no basis it is capped by that size, which is the base: it can then only stop
    // a shrinking item, and is computed when one shrinks.
    if (auto_min && basis) it.min_main = std::max(it.min_main, auto_min_main(it, f));
    it.hyp = clampf(it.base, it.min_main, std::max(it.min_main, it.max_main));
}

// The width a column measures an item's height at: its own, or the stretched one.
Opt Engine::column_item_width(const Item& it, const Flex& f) const {
    if (it.sz.w) return it.sz.w;
    if (it.stretch && f.inner_cross) return stretched_width(it, *f.inner_cross);
    return std::nullopt;
}

// §4.5: the automatic minimum size of an item: its min-content size, capped by its specified
// size; zero for a scroll container.
float Engine::auto_min_main(Item& it, const Flex& f) {
    if (it.min_known) return it.min_main;
    it.min_known = true;
    const StyleProps& s = it.node->style;
    bool visible = s.overflow_x.value_or(Overflow::Visible) == Overflow::Visible &&
                   s.overflow_y.value_or(Overflow::Visible) == Overflow::Visible;
    float content = 0;
    if (visible) {
        // The content size ignores the item's own main size, which caps it below.
        if (f.row) {
            content = run(*it.node, std::nullopt, it.sz.h, 0, inf, false).w;
        } else {
            Opt width = column_item_width(it, f);
            content =
                run(*it.node, width, std::nullopt, width ? *width : f.avail_cross, inf, false).h;
        }
        if (Opt spec = f.row ? it.sz.w : it.sz.h) content = std::min(content, *spec);
    }
    it.min_main = std::max(it.min_main, std::min(content, it.max_main));
    return it.min_main;
}

// §9.2: the container's axes, available space and gaps.
Flex Engine::flex_context(const LayoutNode& n, Opt kw, Opt kh, float aw, float ah) const {
    const StyleProps& s = n.style;
    Flex f;
    f.block = s.display.value_or(Display::Block) == Display::Block;
    f.row = !f.block && s.direction.value_or(Direction::Row) == Direction::Row;
    f.wrap = !f.block && s.wrap.value_or(false);
    f.pb = padding_border(n);
    f.pb.right += n.gutter;
    f.inner_w = kw ? Opt(std::max(0.0f, *kw - f.pb.x())) : std::nullopt;
    f.inner_h = kh ? Opt(std::max(0.0f, *kh - f.pb.y())) : std::nullopt;
    float avail_w = f.inner_w ? *f.inner_w : std::max(0.0f, aw - f.pb.x());
    float avail_h = f.inner_h ? *f.inner_h : std::max(0.0f, ah - f.pb.y());
    f.inner_main = f.row ? f.inner_w : f.inner_h;
    f.inner_cross = f.row ? f.inner_h : f.inner_w;
    f.avail_main = f.row ? avail_w : avail_h;
    f.avail_cross = f.row ? avail_h : avail_w;
    float gap_x = text_of_length(s.gap_x, in_.rem, f.inner_w).value_or(0);
    float gap_y = text_of_length(s.gap_y, in_.rem, f.inner_h).value_or(0);
    f.gap_main = f.row ? gap_x : gap_y;
    f.gap_cross = f.row ? gap_y : gap_x;
    return f;
}

// The in-flow children as flex items, with their sizes, margins and alignment.
std::vector<Item> Engine::collect_items(LayoutNode& n, const Flex& f) {
    Align align_items = n.style.align_items.value_or(Align::Stretch);
    std::vector<Item> items;
    items.reserve(n.children.size());
    for (auto& c : n.children) {
        if (c.style.position == Position::Absolute) continue;
        Item it;
        it.node = &c;
        it.sz = sizes(c, f.inner_w, f.inner_h);
        const auto& m = c.style.margin;
        const std::optional<Length>* sides[4] = {&m.top, &m.right, &m.bottom, &m.left};
        for (int i = 0; i < 4; ++i) it.auto_margin[i] = *sides[i] && (*sides[i])->is_auto();
        it.margin = edges(m, f.inner_w);
        it.align = c.style.align_self.value_or(align_items);
        bool cross_auto =
            f.row ? it.auto_margin[0] || it.auto_margin[2] : it.auto_margin[1] || it.auto_margin[3];
        it.stretch = it.align == Align::Stretch && !(f.row ? it.sz.h : it.sz.w) && !cross_auto;
        it.grow = f.block ? 0 : c.style.grow.value_or(0);
        it.shrink = f.block ? 0 : c.style.shrink.value_or(1);
        items.push_back(it);
    }
    return items;
}

// §9.3: collect the items into flex lines, breaking where the next one would not fit.
std::vector<Line> collect_lines(const std::vector<Item>& items, const Flex& f) {
    std::vector<Line> lines;
    float limit = f.inner_main ? *f.inner_main : f.avail_main;
    for (std::size_t i = 0; i < items.size();) {
        Line line{i, i};
        float used = 0;
        while (line.end < items.size()) {
            const Item& next = items[line.end];
            float add = f.main_margin(next) + next.hyp + (line.end > line.begin ? f.gap_main : 0);
            if (f.wrap && line.end > line.begin && used + add > limit) break;
            used += add;
            ++line.end;
        }
        lines.push_back(line);
        i = line.end;
    }
    return lines;
}

// The container's inner main size: given, else its content's, at most the space offered (but
// never below what its items can shrink to).
float Engine::container_main_size(std::vector<Item>& items, const std::vector<Line>& lines,
                                  const Flex& f) {
    if (f.inner_main) return *f.inner_main;
    float size = 0;
    for (const auto& line : lines) {
        float gaps = f.gap_main * static_cast<float>(line.end - line.begin - 1), used = gaps;
        for (std::size_t i = line.begin; i < line.end; ++i)
            used += f.main_margin(items[i]) + items[i].hyp;
        if (!f.row || used <= f.avail_main) {
            size = std::max(size, used);
            continue;
        }
        // Content wider than the space: the items shrink, down to their minimum sizes.
        float mins = gaps;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& it = items[i];
            mins += f.main_margin(it) + (it.shrink > 0 ? auto_min_main(it, f) : it.hyp);
        }
        size = std::max(size, std::max(f.avail_main, mins));
    }
    return size;
}

// §9.7: resolve the flexible lengths of one line.
void Engine::resolve_flexible(std::vector<Item>& items, const Line& line, float main_size,
                              const Flex& f) {
    float gaps = f.gap_main * static_cast<float>(line.end - line.begin - 1);
    float used = gaps;
    for (std::size_t i = line.begin; i < line.end; ++i)
        used += f.main_margin(items[i]) + items[i].hyp;
    bool growing = used < main_size;
    if (used == main_size) {
        for (std::size_t i = line.begin; i < line.end; ++i) items[i].target = items[i].hyp;
        return;
    }
    // Shrinking may hit the automatic minimum sizes, which are only computed when needed.
    if (!growing)
        for (std::size_t i = line.begin; i < line.end; ++i) auto_min_main(items[i], f);
    auto factor = [growing](const Item& it) { return growing ? it.grow : it.shrink; };
    // Step 2: freeze the inflexible items at their hypothetical size.
    for (std::size_t i = line.begin; i < line.end; ++i) {
        Item& it = items[i];
        it.target = it.hyp;
        it.frozen =
            factor(it) == 0 || (growing && it.base > it.hyp) || (!growing && it.base < it.hyp);
    }
    auto free_space = [&] {
        float sum = gaps;
        for (std::size_t i = line.begin; i < line.end; ++i)
            sum += f.main_margin(items[i]) + (items[i].frozen ? items[i].target : items[i].base);
        return main_size - sum;
    };
    float initial_free = free_space();
    // Step 4: loop until every item is frozen.
    for (;;) {
        float sum_factors = 0, sum_scaled = 0;
        bool any = false;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            if (items[i].frozen) continue;
            any = true;
            sum_factors += factor(items[i]);
            sum_scaled += items[i].shrink * items[i].base;
        }
        if (!any) break;
        // c: the remaining free space, limited by the sum of factors when it is below one.
        float remaining = free_space();
        if (sum_factors < 1 && std::abs(initial_free * sum_factors) < std::abs(remaining))
            remaining = initial_free * sum_factors;
        // d, e: distribute it in proportion to the flex factors and clamp (min/max violations).
        float total_violation = 0;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& it = items[i];
            if (it.frozen) continue;
            float t = it.base;
            if (growing && sum_factors > 0) t += remaining * factor(it) / sum_factors;
            if (!growing && sum_scaled > 0)
                t -= std::abs(remaining) * factor(it) * it.base / sum_scaled;
            it.target = clampf(t, it.min_main, std::max(it.min_main, it.max_main));
            it.violation = it.target - t;
            total_violation += it.violation;
        }
        // f: freeze the over-flexed items.
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& it = items[i];
            if (!it.frozen && (total_violation == 0 || (total_violation > 0 && it.violation > 0) ||
                               (total_violation < 0 && it.violation < 0)))
                it.frozen = true;
        }
    }
}

// §9.4: the items' hypothetical cross sizes, the lines' cross sizes (stretched over free cross
// space, as align-content: normal does), and align-self: stretch. Returns the container's
// inner cross size.
float Engine::cross_sizes(std::vector<Item>& items, std::vector<Line>& lines, const Flex& f) {
    for (auto& it : items) {
        if (Opt spec = f.row ? it.sz.h : it.sz.w) {
            it.cross = *spec;
            continue;
        }
        Size r = f.row ? measure_item(it, it.target, std::nullopt, it.target, inf)
                       : measure_item(it, std::nullopt, it.target,
                                      f.avail_cross - f.cross_margin(it), it.target);
        it.cross = f.row ? r.h : r.w;
    }
    float total = f.gap_cross * static_cast<float>(lines.empty() ? 0 : lines.size() - 1);
    for (auto& line : lines) {
        for (std::size_t i = line.begin; i < line.end; ++i)
            line.cross = std::max(line.cross, items[i].cross + f.cross_margin(items[i]));
        total += line.cross;
    }
    if (lines.size() == 1 && f.inner_cross) {
        total = lines[0].cross = *f.inner_cross;
    } else if (f.inner_cross && !lines.empty() && *f.inner_cross > total) {
        float extra = (*f.inner_cross - total) / static_cast<float>(lines.size());
        for (auto& line : lines) line.cross += extra;
        total = *f.inner_cross;
    }
    for (const auto& line : lines)
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& it = items[i];
            if (!it.stretch) continue;
            float lo = f.row ? it.sz.min_h : it.sz.min_w, hi = f.row ? it.sz.max_h : it.sz.max_w;
            it.cross = clampf(line.cross - f.cross_margin(it), lo, std::max(lo, hi));
        }
    return f.inner_cross ? *f.inner_cross : total;
}

// How high the content of a container is as sized, before it is arranged: for a column the
// items of its longest line, for a row its lines' cross sizes.
float content_height(const std::vector<Item>& items, const std::vector<Line>& lines,
                     const Flex& f) {
    float total = 0;
    for (const auto& line : lines) {
        float along = 0, across = 0;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            along += items[i].target + f.main_margin(items[i]) + (i > line.begin ? f.gap_main : 0);
            across = std::max(across, items[i].cross + f.cross_margin(items[i]));
        }
        total = f.row ? total + across + (&line != &lines.front() ? f.gap_cross : 0)
                      : std::max(total, along);
    }
    return total;
}

// §9.5: main-axis positions in one line: auto margins take the free space first, then
// justify-content spreads it.
void place_main(std::vector<Item>& items, const Line& line, float main_size, Justify justify,
                const Flex& f) {
    std::size_t count = line.end - line.begin;
    float used = f.gap_main * static_cast<float>(count - 1);
    int autos = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
        const Item& it = items[i];
        used += it.target + f.main_margin(it);
        autos +=
            f.row ? it.auto_margin[1] + it.auto_margin[3] : it.auto_margin[0] + it.auto_margin[2];
    }
    float free = main_size - used;
    float lead = 0, between = f.gap_main, auto_share = 0;
    if (autos > 0 && free > 0) {
        auto_share = free / static_cast<float>(autos);
    } else if (free > 0) {
        switch (justify) {
        case Justify::Start: break;
        case Justify::Center: lead = free / 2; break;
        case Justify::End: lead = free; break;
        case Justify::SpaceBetween:
            if (count > 1) between += free / static_cast<float>(count - 1);
            break;
        case Justify::SpaceAround:
            lead = free / static_cast<float>(count) / 2;
            between += free / static_cast<float>(count);
            break;
        case Justify::SpaceEvenly:
            lead = free / static_cast<float>(count + 1);
            between += lead;
            break;
        }
    }
    float pos = lead;
    for (std::size_t i = line.begin; i < line.end; ++i) {
        Item& it = items[i];
        bool a_start = f.row ? it.auto_margin[3] : it.auto_margin[0];
        bool a_end = f.row ? it.auto_margin[1] : it.auto_margin[2];
        pos += (f.row ? it.margin.left : it.margin.top) + (a_start ? auto_share : 0);
        it.main_pos = pos;
        pos += it.target + (f.row ? it.margin.right : it.margin.bottom) + (a_end ? auto_share : 0) +
               between;
    }
}

// §9.6: the cross-axis position of an item in its line: auto margins, then align-self.
void place_cross(Item& it, const Line& line, const Flex& f) {
    bool c_start = f.row ? it.auto_margin[0] : it.auto_margin[3];
    bool c_end = f.row ? it.auto_margin[2] : it.auto_margin[1];
    float free = line.cross - it.cross - f.cross_margin(it);
    float off = 0;
    if ((c_start || c_end) && free > 0) off = c_start && c_end ? free / 2 : (c_start ? free : 0);
    else if (it.align == Align::Center) off = free / 2;
    else if (it.align == Align::End) off = free;
    it.cross_pos = line.cross_pos + (f.row ? it.margin.top : it.margin.left) + off;
}

Size Engine::flex(LayoutNode& n, Opt kw, Opt kh, float aw, float ah, bool arrange) {
    Flex f = flex_context(n, kw, kh, aw, ah);
    std::vector<Item> items = collect_items(n, f);
    for (auto& it : items) base_size(it, f);
    std::vector<Line> lines = collect_lines(items, f);
    float main_size = container_main_size(items, lines, f);
    for (const auto& line : lines) resolve_flexible(items, line, main_size, f);
    float cross_size = cross_sizes(items, lines, f);

    Size own{f.row ? main_size : cross_size, f.row ? cross_size : main_size};
    own.w = kw ? *kw : own.w + f.pb.x();
    own.h = kh ? *kh : own.h + f.pb.y();
    if (!arrange) return own;
    // A scroll container keeps room for its bar while its content overflows (always, with a
    // stable gutter); one laid out with the wrong guess is laid out again, once.
    if (n.scrolls && in_.scrollbar > 0 && !n.gutter_checked &&
        !n.style.stable_gutter.value_or(false)) {
        bool overflows = content_height(items, lines, f) > own.h - f.pb.y() + 0.01f;
        if (overflows != (n.gutter > 0)) {
            n.gutter_checked = true;
            n.gutter = overflows ? in_.scrollbar : 0;
            return flex(n, kw, kh, aw, ah, arrange);
        }
    }

    float line_pos = 0;
    for (auto& line : lines) {
        line.cross_pos = line_pos;
        place_main(items, line, main_size, n.style.justify.value_or(Justify::Start), f);
        for (std::size_t i = line.begin; i < line.end; ++i) place_cross(items[i], line, f);
        line_pos += line.cross + f.gap_cross;
    }
    float content_bottom = 0;
    for (auto& it : items) {
        float w = f.row ? it.target : it.cross, h = f.row ? it.cross : it.target;
        LayoutNode& c = *it.node;
        c.box = {f.pb.left + (f.row ? it.main_pos : it.cross_pos),
                 f.pb.top + (f.row ? it.cross_pos : it.main_pos), w, h};
        run(c, w, h, w, h, true);
        content_bottom = std::max(content_bottom, c.box.y + h + it.margin.bottom);
    }
    for (auto& c : n.children)
        if (c.style.position == Position::Absolute) place_absolute(n, c, own);
    if (n.scrolls) {
        float content = content_bottom + (f.pb.bottom - n.borders.bottom);
        n.scroll_max = std::max(0.0f, content - (own.h - n.borders.bottom));
    }
    n.arranged_w = own.w;
    n.arranged_h = own.h;
    return own;
}

// An absolutely positioned child: placed by its insets against the padding box.
void Engine::place_absolute(LayoutNode& n, LayoutNode& c, Size own) {
    Insets border = edges(n.style.border_widths, std::nullopt);
    float cw = own.w - border.x(), ch = own.h - border.y();
    Sizes z = sizes(c, cw, ch);
    Insets margin = edges(c.style.margin, cw);
    const auto& i = c.style.inset;
    Opt l = text_of_length(i.left, in_.rem, cw), r = text_of_length(i.right, in_.rem, cw);
    Opt t = text_of_length(i.top, in_.rem, ch), b = text_of_length(i.bottom, in_.rem, ch);
    Opt w = z.w, h = z.h;
    if (!w && l && r) w = std::max(0.0f, cw - *l - *r - margin.x());
    if (!h && t && b) h = std::max(0.0f, ch - *t - *b - margin.y());
    float avail_w = cw - l.value_or(0) - r.value_or(0) - margin.x();
    Size m = run(c, w, h, std::min(avail_w, z.max_w), ch, false);
    float fw = w ? *w : clampf(m.w, z.min_w, std::max(z.min_w, z.max_w));
    float fh =
        h ? *h
          : clampf(run(c, fw, std::nullopt, fw, ch, false).h, z.min_h, std::max(z.min_h, z.max_h));
    Insets pb = padding_border(n);
    float x = l   ? border.left + *l + margin.left
              : r ? border.left + cw - *r - fw - margin.right
                  : pb.left + margin.left;
    float y = t   ? border.top + *t + margin.top
              : b ? border.top + ch - *b - fh - margin.bottom
                  : pb.top + margin.top;
    c.box = {x, y, fw, fh};
    run(c, fw, fh, fw, fh, true);
}

void Engine::to_window(LayoutNode& n, float ox, float oy) {
    n.local = n.box;
    n.was = nullptr;
    n.box.x += ox;
    n.box.y += oy;
    if (n.scrolls) {
        float want = n.element->follows_end() ? inf : 0;
        if (in_.scroll && n.id())
            if (auto it = in_.scroll->find(*n.id()); it != in_.scroll->end()) want = it->second;
        n.scroll_y = clampf(want, 0, n.scroll_max);
    }
    for (auto& c : n.children) to_window(c, n.box.x, n.box.y - n.scroll_y);
}

}  // namespace

const ElementId* LayoutNode::id() const {
    return element && element->element_id() ? &*element->element_id() : nullptr;
}

Rect LayoutNode::padding_box() const {
    const auto& b = borders;
    return {box.x + b.left, box.y + b.top, box.w - b.left - b.right, box.h - b.top - b.bottom};
}

namespace {

using Width = std::function<float(std::string_view)>;

// The end of the code point at `i`.
std::size_t next_end(std::string_view s, std::size_t i) {
    for (++i; i < s.size() && utf8::continues(s[i]);) ++i;
    return i;
}

// The end `n` code points on from the end `i`, or back from it but not before `first`.
std::size_t ends_on(std::string_view s, std::size_t i, std::size_t n) {
    for (; n > 0 && i < s.size(); --n) i = next_end(s, i);
    return i;
}
std::size_t ends_back(std::string_view s, std::size_t i, std::size_t n, std::size_t first) {
    for (; n > 0 && i > first; --n)
        for (--i; i > 0 && utf8::continues(s[i]);) --i;
    return std::max(i, first);
}

bool longer_than(std::string_view s, std::size_t code_points) {
    for (std::size_t i = 0, n = 0; i < s.size(); i = next_end(s, i))
        if (++n > code_points) return true;
    return false;
}

struct Start {
    std::size_t size;
    float width;
};

// The longest start of `word` whose width is within `max`, and its width; at least one code
// point; the whole word when it fits. A start is about as wide as its code points' widths
// summed (what shaping them together changes, kerning, aside): the sum tells where the line
// about ends, and a word too long to shape is cut there. Otherwise the start ending there is
// measured, and the end moves on or back by one code point, then two, four..., and then halves
// its step, until the longest start within `max` is found. Widths grow with the length. Nothing
// past the line is measured, so a word of many lines costs time in proportion to its length.
Start fitting_start(std::string_view word, float max, const Width& width, bool summed) {
    const std::size_t first = next_end(word, 0);
    std::size_t guess = first;
    float sum = width(word.substr(0, first));
    for (std::size_t next = 0; guess < word.size(); guess = next) {
        next = next_end(word, guess);
        float more = sum + width(word.substr(guess, next - guess));
        if (more > max) break;
        sum = more;
    }
    if (summed) return {guess, sum};
    // The longest start known to count (the first code point counts even when too wide) and
    // its width when measured, and the shortest known to be too wide (none: past the word).
    std::size_t lo = 0, hi = word.size() + 1;
    std::optional<float> lo_width;
    auto fits = [&](std::size_t end) {
        float w = width(word.substr(0, end));
        if (w <= max) lo = end, lo_width = w;
        else hi = end;
        return w <= max;
    };
    if (guess == first || fits(guess)) {
        lo = guess;
        for (std::size_t step = 1; lo < word.size(); step *= 2)
            if (!fits(ends_on(word, lo, step))) break;
    } else {
        for (std::size_t step = 1; lo == 0; step *= 2) {
            std::size_t end = ends_back(word, hi, step, first);
            if (end == first) lo = first;
            else fits(end);
        }
    }
    if (hi <= word.size()) {
        std::vector<std::size_t> between;
        for (std::size_t end = next_end(word, lo); end < hi; end = next_end(word, end))
            between.push_back(end);
        std::ranges::partition_point(between, fits);
    }
    if (!lo_width) lo_width = width(word.substr(0, lo));
    return {lo, *lo_width};
}

}  // namespace

void for_each_line(std::string_view text, std::optional<float> max_width, const Width& width,
                   bool anywhere, const std::function<void(std::string_view, float)>& add) {
    if (!max_width) return add(text, width(text));
    if (anywhere && *max_width <= 0) {  // no room at all (a min-content size): a code point a line
        bool any = false;
        for (std::size_t i = 0; i < text.size(); i = next_end(text, i)) {
            std::string_view code_point = text.substr(i, next_end(text, i) - i);
            if (code_point != " ") add(code_point, width(code_point)), any = true;
        }
        if (!any) add({}, 0);
        return;
    }
    std::size_t line_start = 0, line_end = 0, pos = 0;
    bool open = false;
    float line_width = 0;
    bool measured = false;  // whether the line's width is known
    auto close = [&] {
        std::string_view line = text.substr(line_start, line_end - line_start);
        add(line, measured ? line_width : width(line));
    };
    while (pos < text.size()) {
        std::size_t start = text.find_first_not_of(' ', pos);
        if (start == std::string_view::npos) break;
        std::size_t end = std::min(text.find(' ', start), text.size());
        pos = end;
        if (open) {
            float w = width(text.substr(line_start, end - line_start));
            if (w <= *max_width) {
                line_end = end, line_width = w, measured = true;
                continue;
            }
            close();
        }
        measured = false;
        // The word starts a line; one that does not fit there either fills lines of its own.
        bool summed = anywhere && longer_than(text.substr(start, end - start), longest_shaped_word);
        while (anywhere) {
            Start fit = fitting_start(text.substr(start, end - start), *max_width, width, summed);
            if (start + fit.size >= end) {  // the rest fits, or is a single code point
                line_width = fit.width, measured = true;
                break;
            }
            add(text.substr(start, fit.size), fit.width);
            start += fit.size;
        }
        line_start = start, line_end = end, open = true;
    }
    if (open) close();
    else add({}, 0);
}

std::vector<std::string_view> break_lines(std::string_view text, std::optional<float> max_width,
                                          const Width& width, bool anywhere) {
    std::vector<std::string_view> lines;
    for_each_line(text, max_width, width, anywhere,
                  [&lines](std::string_view line, float) { lines.push_back(line); });
    return lines;
}

TextStyle window_text(float size, Hsla color) {
    return {.size = size, .color = color, .break_anywhere = true};
}

namespace layout {

LayoutNode compute(const Element& root, float width, float height, const LayoutInput& input) {
    Engine engine(input);
    LayoutNode n;
    engine.prepare(n, root, input.root_text, input.previous);
    Sizes z = engine.sizes(n, width, height);
    float w = z.w.value_or(width);
    Opt h = z.h;
    if (!h)
        h = clampf(engine.run(n, w, std::nullopt, w, height, false).h, z.min_h,
                   std::max(z.min_h, z.max_h));
    n.box = {0, 0, w, *h};
    engine.run(n, w, *h, w, *h, true);
    engine.to_window(n, 0, 0);
    return n;
}

namespace {

bool collect_hits(const LayoutNode& n, float x, float y, std::vector<const LayoutNode*>& path) {
    if (!n.box.contains(x, y) && (n.clips || n.children.empty())) return false;
    path.push_back(&n);
    if (!n.clips || n.padding_box().contains(x, y))
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it)
            if (collect_hits(*it, x, y, path)) return true;
    if (n.box.contains(x, y)) return true;
    path.pop_back();
    return false;
}

}  // namespace

std::vector<const LayoutNode*> hit_path(const LayoutNode& root, float x, float y) {
    std::vector<const LayoutNode*> path;
    collect_hits(root, x, y, path);
    return path;
}

IdSet with_scrollbar(const LayoutNode& root) {
    IdSet ids;
    auto walk = [&ids](auto& self, const LayoutNode& n) -> void {
        if (n.gutter > 0 && n.id()) ids.insert(*n.id());
        for (const auto& c : n.children) self(self, c);
    };
    walk(walk, root);
    return ids;
}

const LayoutNode* find(const LayoutNode& root, const ElementId& id) {
    if (root.id() && *root.id() == id) return &root;
    for (const auto& c : root.children)
        if (const LayoutNode* f = find(c, id)) return f;
    return nullptr;
}

}  // namespace layout

}  // namespace kit
