// Layout: turns an element tree into a tree of boxes. A flexbox subset written from CSS
// Flexible Box Layout §9 (see layout.cpp for the steps), plus absolute positioning and vertical
// scroll containers. Boxes use border-box sizing. Text is measured through TextMeasurer so that
// tests can use a deterministic measurer and the window Qt's font metrics.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "element.hpp"

namespace kit {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(float px, float py) const {
        return px >= x && py >= y && px < x + w && py < y + h;
    }
    bool operator==(const Rect&) const = default;
};

// The text style in force at an element: inherited from the parent unless set.
struct TextStyle {
    float size = 16;
    float line_height = 0;  // px; 0 means the font's own line spacing
    int weight = 400;
    Hsla color = black();
    bool nowrap = false;
    bool ellipsis = false;
    bool break_anywhere = false;  // CSS overflow-wrap: anywhere
    bool operator==(const TextStyle&) const = default;
};

// The text style a window's root passes down: `size` px in `color`, and a word longer than its
// line broken inside it, so that no text runs out of its box.
TextStyle window_text(float size, Hsla color);

// The width of a scroll bar. A scroll container whose content overflows (or whose gutter is
// stable) keeps this much room at the right of its padding box for the bar, so the bar never
// covers content.
inline constexpr float scrollbar_width = 10;

struct TextSize {
    float width = 0, height = 0;
};

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The size of `text` set in `style`, broken into lines at `max_width` when one is given and
    // the style wraps; without one (or with nowrap) it is a single line.
    virtual TextSize measure(std::string_view text, const TextStyle& style,
                             std::optional<float> max_width) = 0;
};

// A word of more code points than this is measured as its code points' widths, each alone,
// summed, and broken where they fill the line: shaping takes about a microsecond a character, a
// word of 100,000 longer than a frame, and no real word is so long. A measurer measures such a
// word so.
inline constexpr std::size_t longest_shaped_word = 256;

// Breaks `text` into lines at blanks, greedily as a browser does, so that each line's `width`
// stays within `max_width`; without a maximum the text is one line. A word longer than a line
// starts a line of its own and runs out of it, or with `anywhere` breaks inside where it fills
// the line (at code points; unlike a browser, never after a hyphen). Tells `line` each line and
// its width, in order. A line is measured as it grows: each time as the last run measured with
// a blank and a word added. Takes time in proportion to the length of the text.
void for_each_line(std::string_view text, std::optional<float> max_width,
                   const std::function<float(std::string_view)>& width, bool anywhere,
                   const std::function<void(std::string_view line, float width)>& line);
// The lines alone.
std::vector<std::string_view> break_lines(std::string_view text, std::optional<float> max_width,
                                          const std::function<float(std::string_view)>& width,
                                          bool anywhere = false);

struct LayoutNode;
using IdSet = std::unordered_set<ElementId, ElementIdHash>;
using ScrollOffsets = std::unordered_map<ElementId, float, ElementIdHash>;

struct LayoutInput {
    float rem = 14;                         // px per rem
    TextMeasurer* measurer = nullptr;       // required when the tree holds text
    const IdSet* hovered = nullptr;         // ids whose hover style applies
    const ScrollOffsets* scroll = nullptr;  // wanted offsets of scroll containers, by id
    TextStyle root_text{};                  // the text style the root inherits
    float scrollbar = scrollbar_width;  // room kept for the bar of an overflowing scroll container
    // Scroll containers (by id) that kept room for their bar in the last layout of the same tree:
    // laid out with it from the start, so that a frame like the last one sizes their content once.
    const IdSet* had_scrollbar = nullptr;
    // The last layout made with the same rem size, measurer, root text style and bar width, its
    // elements still alive: a subtree that lays out as it did there starts from its sizes.
    const LayoutNode* previous = nullptr;
};

// Size memo of one node: measuring the same node with the same inputs twice is common in
// nested flex layouts, so each node remembers its last few answers.
struct SizeMemo {
    struct Entry {
        float in[4];
        float w, h;
    };
    static constexpr int size = 8;
    Entry entries[size];
    int count = 0, next = 0;
};

struct LayoutNode {
    const Element* element = nullptr;
    StyleProps style;  // the style in force (hover applied)
    TextStyle text;    // the inherited text style
    bool hovered = false;
    Rect box;              // border box, window coordinates
    Edges<float> borders;  // resolved border widths
    bool clips = false;    // children are clipped to the padding box
    bool scrolls = false;
    float scroll_y = 0;           // the offset in use, clamped
    float scroll_max = 0;         // how far the content can scroll
    float gutter = 0;             // room kept at the right for the scroll bar
    bool gutter_checked = false;  // laid out again once because the guess of `gutter` was wrong
    std::vector<LayoutNode> children;
    SizeMemo memo;
    Rect local;                              // the box relative to the parent's, unscrolled
    float arranged_w = -1, arranged_h = -1;  // the size its children were last arranged in
    const LayoutNode* was = nullptr;         // while laying out: its node in the previous layout

    const ElementId* id() const;
    Rect padding_box() const;
};

// An element tree and its layout, owned as one: the boxes point into the tree's elements, so the
// tree goes only with the layout that reads it, and a layout of a new tree that starts from these
// boxes (LayoutInput::previous) keeps this whole until it is made. Made on the heap and never
// moved, so that the root element keeps the address its box holds.
struct LaidTree {
    explicit LaidTree(Element tree) : tree(std::move(tree)) {}
    LaidTree(const LaidTree&) = delete;
    LaidTree& operator=(const LaidTree&) = delete;

    Element tree;
    LayoutNode laid;  // empty until laid out
};

namespace layout {

// Lays `root` out in a viewport of `width` × `height`: the root is as wide as the viewport
// unless its style says otherwise, and as high as its style or content.
LayoutNode compute(const Element& root, float width, float height, const LayoutInput& input);

// The nodes under the point (x, y), from the root to the innermost, topmost one. Children
// painted later are on top; a clipping node hides the parts of its children outside it.
std::vector<const LayoutNode*> hit_path(const LayoutNode& root, float x, float y);

// The first node with `id` in depth-first order.
const LayoutNode* find(const LayoutNode& root, const ElementId& id);

// The ids of the scroll containers that keep room for their bar (LayoutInput::had_scrollbar).
IdSet with_scrollbar(const LayoutNode& root);

}  // namespace layout

}  // namespace kit
