// Conversion between keystrokes and Qt's keys: key events in, key sequences for menus out.
#pragma once

#include <QKeyCombination>

#include <optional>

#include "keystroke.hpp"

namespace kit::qt_keys {

// The keystroke of a key press; nothing for a lone modifier or a key the notation has no name for.
std::optional<Keystroke> from_qt(int key, Qt::KeyboardModifiers modifiers);
std::optional<QKeyCombination> to_qt(const Keystroke& stroke);

}  // namespace kit::qt_keys
