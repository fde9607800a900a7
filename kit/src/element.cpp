// Element ids, icon names and the element constructors.
#include "element.hpp"

#include <functional>

namespace kit {

// Name "opt" with index 2 gives "opt/2"; without an index, only the name.
std::string ElementId::to_string() const {
    return index ? name + "/" + std::to_string(*index) : name;
}

std::size_t ElementIdHash::operator()(const ElementId& id) const {
    // Without an index the hash is the name's hash alone; with one, the index hash is mixed in
    // together with a shifted copy of the name hash, so "a"/1 and "a"/2 land apart.
    std::size_t h = std::hash<std::string>{}(id.name);
    return id.index ? h ^ (std::hash<std::size_t>{}(*id.index) + 0x9e3779b97f4a7c15ULL + (h << 6))
                    : h;
}

Icon::Icon(const char* n) : Icon(std::string_view(n)) {}

Icon::Icon(std::string_view n) {
    // Strips the "icons/" prefix and ".svg" suffix, so "icons/refresh-cw.svg" and "refresh-cw"
    // give equal icons.
    if (n.starts_with("icons/")) n.remove_prefix(6);
    if (n.ends_with(".svg")) n.remove_suffix(4);
    name = std::string(n);
}

// Shared empty values let scroll_key_value and reveal_stamp return references when an element has
// no view requests.
const std::optional<std::string> Element::no_key;
const std::optional<std::uint64_t> Element::no_stamp;

// Allocates on first use; when another copy of the element shares the requests, clones them first,
// so setting a stamp on one copy leaves the others as they were.
Element::ViewRequests& Element::view() {
    if (!view_) view_ = std::make_shared<ViewRequests>();
    else if (view_.use_count() > 1) view_ = std::make_shared<ViewRequests>(*view_);
    return *view_;
}

namespace {

// Different alternatives never match. Switches compare their position and whether a handler is
// set, inputs compare by pointer, pictures by pointer or else by value, and empty content always
// matches.
bool same_content(const Content& a, const Content& b) {
    if (a.index() != b.index()) return false;
    return std::visit(
        [&b](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            const T& y = std::get<T>(b);
            if constexpr (std::is_same_v<T, TextContent>) return x.text == y.text;
            else if constexpr (std::is_same_v<T, IconContent>) return x.icon == y.icon;
            else if constexpr (std::is_same_v<T, SwitchContent>)
                return x.on == y.on && !x.on_change == !y.on_change;
            else if constexpr (std::is_same_v<T, InputContent>) return x.input == y.input;
            else if constexpr (std::is_same_v<T, PictureContent>)
                return x.picture == y.picture ||
                       (x.picture && y.picture && *x.picture == *y.picture);
            else return true;
        },
        a);
}

}  // namespace

// Cheap checks come first and the recursion into children last. Two hover styles match when they
// are the same pointer or have equal properties.
bool Element::same_look(const Element& other) const {
    if (!(style_ == other.style_) || id_ != other.id_ || !click_ != !other.click_ ||
        children_.size() != other.children_.size() || !same_content(content_, other.content_))
        return false;
    if (hover_ != other.hover_ &&
        (!hover_ || !other.hover_ || !(hover_->style_props() == other.hover_->style_props())))
        return false;
    if (scroll_key_value() != other.scroll_key_value() || follows_end() != other.follows_end() ||
        reveal_stamp() != other.reveal_stamp())
        return false;
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (!children_[i].same_look(other.children_[i])) return false;
    return true;
}

StyleProps Element::resolved_style(bool hovered) const {
    StyleProps s = style_;
    // Returns a copy, so merging the hover style never changes the element's base style.
    if (hovered && hover_) s.merge(hover_->style_props());
    return s;
}

Element div() { return Element(); }

Element text(std::string s) { return Element().content(TextContent{std::move(s)}); }

Element icon(Icon i) {
    // `flex_shrink_0` keeps the 16 px size inside a crowded flex row.
    return Element().size(px(16)).flex_shrink_0().content(IconContent{std::move(i)});
}

Element picture(Picture p) {
    // Held behind a shared pointer, so copies of the element share one picture and same_content
    // can often decide by the pointer alone.
    return Element().content(PictureContent{std::make_shared<const Picture>(std::move(p))});
}

namespace {

// Depth-first, an element's own text before its children's, which gives the document order that
// texts promises.
void collect_texts(const Element& e, std::vector<std::string>& out) {
    if (const auto* t = std::get_if<TextContent>(&e.element_content())) out.push_back(t->text);
    for (const auto& c : e.child_elements()) collect_texts(c, out);
}

}  // namespace

std::vector<std::string> texts(const Element& e) {
    std::vector<std::string> out;
    collect_texts(e, out);
    return out;
}

}  // namespace kit
