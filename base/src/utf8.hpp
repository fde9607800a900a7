// UTF-8 at the byte level, for code that steps through or cuts text without decoding it: the
// one test of where a character ends, and the one cut of text to a byte bound.
#pragma once

#include <cstddef>
#include <string_view>

namespace utf8 {

// A byte that continues a character (10xxxxxx): nothing is cut or stepped to just before one.
constexpr bool continues(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The longest start of `text` of at most `max_bytes` bytes that ends between two characters.
constexpr std::string_view cut(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t end = max_bytes;
    while (end > 0 && continues(text[end])) --end;
    return text.substr(0, end);
}

}  // namespace utf8
