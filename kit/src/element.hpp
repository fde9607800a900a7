// The element tree: a value built afresh on every render. An element has a style, an optional
// hover style, an optional id, a click handler, children and content (text, an icon, a picture
// or one of the kit's components). Page code builds it with the fluent setters of Fluent.
// Pages build hundreds of elements a frame: what few elements use lives apart, behind a pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "style.hpp"

namespace kit {

class App;
class TextInput;

// An element id: a text, or a composite of a text and an index (a control and its option).
struct ElementId {
    std::string name;
    std::optional<std::size_t> index;

    ElementId() = default;
    ElementId(const char* n) : name(n) {}
    ElementId(std::string n) : name(std::move(n)) {}
    ElementId(std::string_view n) : name(n) {}
    ElementId(std::string n, std::size_t i) : name(std::move(n)), index(i) {}
    std::string to_string() const;  // "name" or "name/index"
    bool operator==(const ElementId&) const = default;
};

struct ElementIdHash {
    std::size_t operator()(const ElementId& id) const;
};

// A named icon of the icon set. Accepts "refresh-cw" as well as "icons/refresh-cw.svg".
struct Icon {
    std::string name;

    Icon() = default;
    Icon(const char* n);
    Icon(std::string_view n);
    Icon(const std::string& n) : Icon(std::string_view(n)) {}
    bool operator==(const Icon&) const = default;
};

using ClickHandler = std::function<void(App&)>;
using ChangeHandler = std::function<void(bool, App&)>;

struct TextContent {
    std::string text;
};
struct IconContent {
    Icon icon;
};
struct SwitchContent {
    bool on = false;
    ChangeHandler on_change;
};
struct InputContent {
    std::shared_ptr<TextInput> input;
};

// A picture of square cells, `columns` × `rows`, top row first: a cell that is on is painted in
// `ink`, one that is off is left clear. It fills its element's box, with sharp cell edges.
struct Picture {
    int columns = 0, rows = 0;
    std::vector<bool> cells;  // rows × columns
    Hsla ink;
    bool operator==(const Picture&) const = default;
};
struct PictureContent {
    std::shared_ptr<const Picture> picture;
};

using Content = std::variant<std::monostate, TextContent, IconContent, SwitchContent, InputContent,
                             PictureContent>;

class Element : public Fluent<Element> {
    using Self = Element;
    Self& self() { return *this; }
    StyleProps& props() { return style_; }

public:
    Element() = default;

    KIT_FLUENT(id(ElementId v), (void)s; id_ = std::move(v))
    KIT_FLUENT(on_click(ClickHandler f), (void)s; click_ = std::move(f))
    KIT_FLUENT(hover(Style over), (void)s; hover_ = std::make_shared<const Style>(std::move(over)))
    KIT_FLUENT(child(Element e), (void)s; children_.push_back(std::move(e)))
    KIT_FLUENT(children(std::vector<Element> es), (void)s;
               for (auto& e
                    : es) children_.push_back(std::move(e)))
    KIT_FLUENT(content(Content c), (void)s; content_ = std::move(c))
    // What the window does with the offset of a scroll container (by id) and with its view of an
    // element: a scroll container whose key changes starts again at its top; one that follows
    // its end opens there and stays there as content arrives, unless the user scrolled away from
    // it; an element shows a stamp, and each stamp the window has not seen yet scrolls the
    // containers around the element until it is in view.
    KIT_FLUENT(scroll_key(std::string key), (void)s; view().scroll_key = std::move(key))
    KIT_FLUENT(follow_end(), (void)s; view().follow_end = true)
    KIT_FLUENT(reveal(std::uint64_t stamp), (void)s; view().reveal = stamp)

    const StyleProps& style() const { return style_; }
    const Style* hover_style() const { return hover_.get(); }
    const std::optional<ElementId>& element_id() const { return id_; }
    const ClickHandler& click_handler() const { return click_; }
    const std::vector<Element>& child_elements() const { return children_; }
    const Content& element_content() const { return content_; }
    const std::optional<std::string>& scroll_key_value() const {
        return view_ ? view_->scroll_key : no_key;
    }
    bool follows_end() const { return view_ && view_->follow_end; }
    const std::optional<std::uint64_t>& reveal_stamp() const {
        return view_ ? view_->reveal : no_stamp;
    }
    // The style in force: the base style, with the hover style on top when hovered.
    StyleProps resolved_style(bool hovered) const;

    StyleProps& style_props() { return style_; }

    // Equal in everything the window shows and lays out: the handlers only by whether there is
    // one, since they cannot be compared.
    bool same_look(const Element& other) const;

private:
    struct ViewRequests {
        std::optional<std::string> scroll_key;
        std::optional<std::uint64_t> reveal;
        bool follow_end = false;
    };
    // Copied on write: copies of an element share these until one of them changes.
    ViewRequests& view();
    static const std::optional<std::string> no_key;
    static const std::optional<std::uint64_t> no_stamp;

    StyleProps style_;
    std::shared_ptr<const Style> hover_;
    std::optional<ElementId> id_;
    ClickHandler click_;
    std::vector<Element> children_;
    Content content_;
    std::shared_ptr<ViewRequests> view_;
};

// A plain box: children stacked top to bottom at full width (CSS block); flex_row/flex_col
// make it a flex container.
Element div();
// A run of text in the inherited text style.
Element text(std::string s);
// An icon, 16 px unless sized, drawn in the current text colour unless given one.
Element icon(Icon i);
// A picture; its size is its style's.
Element picture(Picture p);

// Every text under `e` (itself included), in order.
std::vector<std::string> texts(const Element& e);

}  // namespace kit
