// The kit's ready-made components as elements: the switch, the text input, the title bar.
// They take their colours from the kit's theme when painted.
#pragma once

#include <memory>

#include "element.hpp"

namespace kit {

class TextInput;

// A painted on/off switch, 36 × 20 px. A click calls `on_change` with the new position.
Element switch_control(ElementId id, bool on, ChangeHandler on_change);

// The text input of `input`, full width and 32 px high, its text 0.875 rem (the size of setting
// rows' text) in the Inter font, unless restyled.
Element text_input(std::shared_ptr<TextInput> input);

// The window's title bar: 44 px high, full width, transparent. Dragging it moves the window;
// the system's own window frame stays.
Element title_bar();

}  // namespace kit
