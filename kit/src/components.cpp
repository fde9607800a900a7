// Component elements: size and content; the painter and the window do the rest.
#include "components.hpp"

#include "text_input.hpp"

namespace kit {

Element switch_control(ElementId id, bool on, ChangeHandler on_change) {
    return div()
        .id(std::move(id))
        .w(px(36))
        .h(px(20))
        .flex_shrink_0()
        .cursor_pointer()
        .content(SwitchContent{on, std::move(on_change)});
}

Element text_input(std::shared_ptr<TextInput> input) {
    return div()
        .w_full()
        .h(px(32))
        .text_size(rem(0.875))
        .cursor(Cursor::Text)
        .content(InputContent{std::move(input)});
}

std::optional<Element> title_bar() { return std::nullopt; }

}  // namespace kit
