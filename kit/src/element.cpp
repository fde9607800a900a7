// Element ids, icon names and the element constructors.
#include "element.hpp"

#include <functional>

namespace kit {

std::string ElementId::to_string() const {
    return index ? name + "/" + std::to_string(*index) : name;
}

std::size_t ElementIdHash::operator()(const ElementId& id) const {
    std::size_t h = std::hash<std::string>{}(id.name);
    return id.index ? h ^ (std::hash<std::size_t>{}(*id.index) + 0x9e3779b97f4a7c15ULL + (h << 6))
                    : h;
}

Icon::Icon(const char* n) : Icon(std::string_view(n)) {}

Icon::Icon(std::string_view n) {
    if (n.starts_with("icons/")) n.remove_prefix(6);
    if (n.ends_with(".svg")) n.remove_suffix(4);
    name = std::string(n);
}

StyleProps Element::resolved_style(bool hovered) const {
    StyleProps s = style_;
    if (hovered && hover_) s.merge(hover_->style_props());
    return s;
}

Element div() { return Element(); }

Element text(std::string s) { return Element().content(TextContent{std::move(s)}); }

Element icon(Icon i) {
    return Element().size(px(16)).flex_shrink_0().content(IconContent{std::move(i)});
}

namespace {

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
