// Text helpers shared by the tool parsers and stores: UTF-8 decoding with replacement,
// Unicode white space and case mapping, splitting into lines and tokens, number parsing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// Bytes decoded as UTF-8; every invalid sequence becomes U+FFFD.
std::string decode_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// The code points of valid UTF-8 (callers decode_lossy first when unsure).
std::u32string code_points(std::string_view utf8);
std::size_t count_code_points(std::string_view utf8);
// The first `max_chars` characters of the text (all of a shorter one), cut between characters;
// an invalid sequence counts as the one character it decodes to.
std::string_view prefix(std::string_view utf8, std::size_t max_chars);
std::string encode(char32_t code_point);

// Unicode White_Space property.
bool is_space(char32_t c);
// Trims Unicode white space at both ends of valid UTF-8.
std::string_view trim(std::string_view utf8);
// Splits at runs of Unicode white space; no empty tokens.
std::vector<std::string_view> split_whitespace(std::string_view utf8);
// Splits at "\n"; a "\r" right before it is dropped; a last line without "\n" counts.
// A text ending in "\n" gives no empty last line.
std::vector<std::string_view> lines(std::string_view text);
// The text up to its first "\n", without a "\r" that ends it; nothing for an empty text.
std::optional<std::string_view> first_line(std::string_view text);

// Full Unicode case mappings (a character may map to several).
std::string to_lower(std::string_view utf8);
std::string to_upper(std::string_view utf8);
// The first character upper-cased, the rest unchanged.
std::string upper_first(std::string_view utf8);

// Decimal numbers: an optional leading "+", then ASCII digits only, in range; else nothing.
std::optional<std::uint64_t> parse_unsigned(std::string_view digits, std::uint64_t max);
inline std::optional<std::uint32_t> parse_u32(std::string_view s) {
    auto v = parse_unsigned(s, UINT32_MAX);
    return v ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*v)) : std::nullopt;
}
inline std::optional<std::uint16_t> parse_u16(std::string_view s) {
    auto v = parse_unsigned(s, UINT16_MAX);
    return v ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*v)) : std::nullopt;
}
inline std::optional<std::uint8_t> parse_u8(std::string_view s) {
    auto v = parse_unsigned(s, UINT8_MAX);
    return v ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*v)) : std::nullopt;
}

}  // namespace text
