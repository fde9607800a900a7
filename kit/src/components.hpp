// The kit's ready-made components as elements: the switch, the text input, the title bar.
// They take their colours from the kit's theme when painted.
#pragma once

#include <memory>
#include <optional>

#include "element.hpp"

namespace kit {

class TextInput;

// A painted on/off switch, 36 × 20 px. A click calls `on_change` with the new position.
Element switch_control(ElementId id, bool on, ChangeHandler on_change);

// The text input of `input`, full width and 32 px high, its text 0.875 rem (the size of setting
// rows' text) in the Inter font, unless restyled.
Element text_input(std::shared_ptr<TextInput> input);

// The title bar a window draws itself over its content, for the content to place at its top:
// none here. The kit's windows keep the system's frame, whose title bar moves the window, so no
// band of the content takes that part and every click there reaches the content.
std::optional<Element> title_bar();

}  // namespace kit
