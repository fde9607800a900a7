// Parsing and display of keystrokes in the key-binding notation.
#include "keystroke.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <fmt/format.h>
#include <vector>

namespace kit {
namespace {

struct NamedKey {
    std::string_view name;
    std::string_view label;
};

// Each key's binding name with its display label. Both is_named_key and key_label search this
// table linearly; a key missing from it is neither accepted nor given a label.
constexpr std::array named_keys{
    NamedKey{"escape", "Esc"},  NamedKey{"enter", "Enter"},         NamedKey{"tab", "Tab"},
    NamedKey{"space", "Space"}, NamedKey{"backspace", "Backspace"}, NamedKey{"delete", "Del"},
    NamedKey{"insert", "Ins"},  NamedKey{"home", "Home"},           NamedKey{"end", "End"},
    NamedKey{"pageup", "PgUp"}, NamedKey{"pagedown", "PgDown"},     NamedKey{"up", "Up"},
    NamedKey{"down", "Down"},   NamedKey{"left", "Left"},           NamedKey{"right", "Right"},
};

// "f1" to "f24".
bool is_function_key(std::string_view name) {
    // This accepts only "f" followed by one or two digits. The digits are read as a decimal
    // number, then the final check rejects a leading zero and anything outside 1 to 24. So "f4"
    // and "f24" pass, while "f0", "f01" and "f25" fail.
    if (name.size() < 2 || name.size() > 3 || name[0] != 'f') return false;
    int number = 0;
    for (char c : name.substr(1)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        number = number * 10 + (c - '0');
    }
    return name[1] != '0' && number >= 1 && number <= 24;
}

bool is_printable_key(std::string_view name) {
    if (name.size() != 1) return false;
    auto c = static_cast<unsigned char>(name[0]);
    // Printable ASCII excluding space and upper-case letters. "W" fails, which keeps
    // Keystroke::key in lower case, and a space must be written as "space".
    return c > 0x20 && c < 0x7f && !std::isupper(c);
}

// Splits on "-", keeping a trailing "-" as the key itself ("cmd--" is Ctrl and minus).
std::vector<std::string_view> split_parts(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The result always has at least one part. Empty text gives {""}, and "cmd-" gives {"cmd",
    // ""}, whose empty key parse then rejects.
    while (start <= text.size()) {
        auto dash = text.find('-', start);
        if (dash == std::string_view::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        // In "cmd--", the first dash is found at index 3 and "cmd" is pushed. The next search
        // starts at 4, finds a dash there that is also the last character, and pushes "-" as the
        // key.
        if (dash == start && dash + 1 == text.size()) {  // the key is "-"
            parts.push_back(text.substr(dash));
            break;
        }
        parts.push_back(text.substr(start, dash - start));
        start = dash + 1;
    }
    return parts;
}

bool apply_modifier(std::string_view name, Keystroke& stroke) {
    // All four spellings set the same flag. A repeated modifier is harmless, so "ctrl-cmd-w"
    // parses equal to "ctrl-w".
    if (name == "cmd" || name == "secondary" || name == "ctrl" || name == "control") {
        stroke.ctrl = true;
    } else if (name == "alt" || name == "option") {
        stroke.alt = true;
    } else if (name == "shift") {
        stroke.shift = true;
    } else if (name == "super") {
        stroke.super = true;
    } else {
        return false;
    }
    return true;
}

std::string key_label(std::string_view key) {
    for (const auto& named : named_keys) {
        if (named.name == key) return std::string(named.label);
    }
    std::string label(key);
    // Only keys not found in named_keys reach this point. Each byte is upper-cased, so "f4"
    // becomes "F4", "w" becomes "W" and "," stays ",".
    std::transform(label.begin(), label.end(), label.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return label;
}

}  // namespace

std::string Keystroke::display() const {
    std::string text;
    // The order is fixed and does not depend on the written order, so "shift-cmd-w" and
    // "cmd-shift-w" both display as "Ctrl+Shift+W".
    if (ctrl) text += "Ctrl+";
    if (alt) text += "Alt+";
    if (shift) text += "Shift+";
    if (super) text += "Meta+";
    return text + key_label(key);
}

bool keystroke::is_named_key(std::string_view name) {
    return is_function_key(name) ||
           std::any_of(named_keys.begin(), named_keys.end(),
                       [&](const NamedKey& named) { return named.name == name; });
}

std::expected<Keystroke, std::string> keystroke::parse(std::string_view text) {
    auto parts = split_parts(text);
    Keystroke stroke;
    // Every part except the last is a modifier. The first unknown one fails the whole parse before
    // the key is checked.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (!apply_modifier(parts[i], stroke)) {
            return std::unexpected(
                fmt::format("unknown modifier \"{}\" in \"{}\"", parts[i], text));
        }
    }
    // split_parts never returns an empty vector, so back() is always valid.
    auto key = parts.back();
    if (!is_printable_key(key) && !is_named_key(key)) {
        return std::unexpected(fmt::format("unknown key \"{}\" in \"{}\"", key, text));
    }
    stroke.key = std::string(key);
    return stroke;
}

}  // namespace kit
