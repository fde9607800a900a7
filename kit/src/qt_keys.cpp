// Qt's key codes of the notation's named keys; printable keys share their upper-case ASCII code.
#include "qt_keys.hpp"

#include <array>
#include <cctype>
#include <string>

namespace kit::qt_keys {
namespace {

struct KeyName {
    Qt::Key key;
    std::string_view name;
};

// Return and Enter both read as "enter", and the name turns back into the first match, Return.
// Space is listed here because the printable range in key_name starts above it.
constexpr std::array key_names{
    KeyName{Qt::Key_Escape, "escape"}, KeyName{Qt::Key_Return, "enter"},
    KeyName{Qt::Key_Enter, "enter"},   KeyName{Qt::Key_Tab, "tab"},
    KeyName{Qt::Key_Space, "space"},   KeyName{Qt::Key_Backspace, "backspace"},
    KeyName{Qt::Key_Delete, "delete"}, KeyName{Qt::Key_Insert, "insert"},
    KeyName{Qt::Key_Home, "home"},     KeyName{Qt::Key_End, "end"},
    KeyName{Qt::Key_PageUp, "pageup"}, KeyName{Qt::Key_PageDown, "pagedown"},
    KeyName{Qt::Key_Up, "up"},         KeyName{Qt::Key_Down, "down"},
    KeyName{Qt::Key_Left, "left"},     KeyName{Qt::Key_Right, "right"},
};

std::optional<std::string> key_name(int key) {
    // Qt codes printable ASCII keys by their upper-case character, so Key_A (0x41) becomes "a".
    if (key > 0x20 && key < 0x7f) {
        return std::string(1, static_cast<char>(std::tolower(key)));
    }
    // The F keys' codes run in order, so Key_F5 gives "f5".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        std::string name(1, 'f');
        return name += std::to_string(key - Qt::Key_F1 + 1);
    }
    for (const auto& entry : key_names) {
        if (entry.key == key) return std::string(entry.name);
    }
    return std::nullopt;
}

std::optional<Qt::Key> qt_key(const std::string& name) {
    // A single character is always the letter or symbol, so "f" alone is Key_F, not a function
    // key.
    if (name.size() == 1)
        return static_cast<Qt::Key>(std::toupper(static_cast<unsigned char>(name[0])));
    // An f followed by a digit is a function key: "f12" gives Key_F1 + 11.
    if (name.size() > 1 && name[0] == 'f' && std::isdigit(static_cast<unsigned char>(name[1]))) {
        return static_cast<Qt::Key>(Qt::Key_F1 + std::stoi(name.substr(1)) - 1);
    }
    for (const auto& entry : key_names) {
        if (entry.name == name) return entry.key;
    }
    return std::nullopt;
}

}  // namespace

// Meta maps to super. A key with no name, such as Shift pressed alone, gives nothing whatever the
// modifiers.
std::optional<Keystroke> from_qt(int key, Qt::KeyboardModifiers modifiers) {
    auto name = key_name(key);
    if (!name) return std::nullopt;
    return Keystroke{.ctrl = modifiers.testFlag(Qt::ControlModifier),
                     .alt = modifiers.testFlag(Qt::AltModifier),
                     .shift = modifiers.testFlag(Qt::ShiftModifier),
                     .super = modifiers.testFlag(Qt::MetaModifier),
                     .key = *name};
}

// The inverse of from_qt: a name qt_key cannot read gives nothing.
std::optional<QKeyCombination> to_qt(const Keystroke& stroke) {
    auto key = qt_key(stroke.key);
    if (!key) return std::nullopt;
    Qt::KeyboardModifiers modifiers;
    if (stroke.ctrl) modifiers |= Qt::ControlModifier;
    if (stroke.alt) modifiers |= Qt::AltModifier;
    if (stroke.shift) modifiers |= Qt::ShiftModifier;
    if (stroke.super) modifiers |= Qt::MetaModifier;
    return QKeyCombination(modifiers, *key);
}

}  // namespace kit::qt_keys
