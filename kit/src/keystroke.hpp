// Keystrokes in the key-binding notation ("cmd-w", "secondary-w", "ctrl-shift-tab") and the
// display text menus show beside an item. No Qt here: the key filter maps Qt's key events.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace kit {

// One key with its modifiers. "cmd" and "secondary" name the platform's main modifier, which is
// Ctrl on Linux, so they parse to `ctrl`.
struct Keystroke {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool super = false;
    std::string key;  // lower case: "w", "1", ",", or a named key: "escape", "f4", "pagedown"

    // "Ctrl+Shift+W": modifiers in a fixed order, then the key.
    std::string display() const;
    bool operator==(const Keystroke&) const = default;
};

namespace keystroke {

// Reads "mod-mod-key". Modifiers: cmd, secondary, ctrl, control, alt, option, shift, super.
// Keys: a letter, a digit, one printable ASCII character (the minus as "cmd--"), or a named key.
std::expected<Keystroke, std::string> parse(std::string_view text);

// Whether `name` is a key `parse` accepts (after the modifiers).
bool is_named_key(std::string_view name);

}  // namespace keystroke
}  // namespace kit
