// UTF-8 decoding (with replacement), Unicode white space, case mapping, splitting and numbers.
// Decoding follows the WHATWG rule: each maximal invalid subpart becomes one U+FFFD.
#include "text.hpp"

#include <algorithm>

#include "case_tables.hpp"
#include "utf8.hpp"

namespace text {
namespace {

// Substituted for every invalid subpart and for every code point that `encode` cannot write; its
// encoding is the three bytes EF BF BD.
constexpr char32_t replacement = 0xFFFD;

// One step of decoding: the code point (U+FFFD for an invalid subpart) and the bytes it took.
struct Step {
    char32_t code_point;
    std::size_t length;
    bool valid;
};

// Expects `pos < bytes.size()` and always takes at least one byte, so `for_each_step` and `prefix`
// always move on. An invalid sequence ends right before the first byte that breaks it, and that
// byte is decoded afresh. Example: E0 80 stops at 80 because the second byte of E0 must be A0..BF,
// giving length 1; the 80 then becomes a second U+FFFD of its own.
Step decode_one(std::string_view bytes, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80) return {lead, 1, true};

    // Length of the sequence, the lead's payload, and the allowed range of the second byte;
    // the narrow ranges reject overlong forms, surrogates and values above U+10FFFF.
    std::size_t need = 0;
    char32_t value = 0;
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 could only start overlong two-byte forms, so they fall to the invalid branch, as
    // do lone continuation bytes and F5..FF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2, value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3, value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {replacement, 1, false};
    }

    std::size_t length = 1;
    for (; length <= need; ++length) {
        // A sequence cut off by the end of the text is one U+FFFD covering all its remaining
        // bytes. Example: a trailing E2 82 gives length 2. Here `pos + length` never exceeds the
        // size.
        if (pos + length >= bytes.size()) return {replacement, length, false};
        const auto byte = static_cast<unsigned char>(bytes[pos + length]);
        const bool in_range =
            length == 1 ? byte >= low && byte <= high : utf8::continues(bytes[pos + length]);
        if (!in_range) return {replacement, length, false};
        // Each continuation byte adds six bits. Example: C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
        value = (value << 6) | (byte & 0x3F);
    }
    return {value, length, true};
}

// Calls `visit(step, pos)` for each decoded step of the bytes.
template <class Visit>
void for_each_step(std::string_view bytes, Visit visit) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Step step = decode_one(bytes, pos);
        visit(step, pos);
        pos += step.length;
    }
}

// Maps only the first `count` characters and copies the rest as their original bytes. An invalid
// sequence among the mapped characters is written as U+FFFD, but one in the copied rest stays raw.
std::string map_case(std::string_view utf8, std::span<const detail::CaseMapping> table,
                     std::size_t count) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t mapped = 0;
    for_each_step(utf8, [&](const Step& step, std::size_t pos) {
        if (mapped++ >= count) {
            out.append(utf8.substr(pos, step.length));
            return;
        }
        // The binary search needs `table` sorted ascending by `from`. A character absent from the
        // table is re-encoded unchanged.
        const auto it =
            std::ranges::lower_bound(table, step.code_point, {}, &detail::CaseMapping::from);
        if (it == table.end() || it->from != step.code_point) {
            out += encode(step.code_point);
            return;
        }
        // The target is a fixed-size array in which zeros mark unused slots, so one character may
        // become up to that many.
        for (char32_t c : it->to)
            if (c != 0) out += encode(c);
    });
    return out;
}

}  // namespace

std::string decode_lossy(std::string_view bytes) {
    // Valid input is returned as a byte-for-byte copy without building it step by step.
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for_each_step(bytes, [&](const Step& step, std::size_t pos) {
        if (step.valid) out.append(bytes.substr(pos, step.length));
        else out += encode(replacement);
    });
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    bool valid = true;
    for_each_step(bytes, [&](const Step& step, std::size_t) { valid = valid && step.valid; });
    return valid;
}

std::u32string code_points(std::string_view utf8) {
    std::u32string out;
    for_each_step(utf8, [&](const Step& step, std::size_t) { out += step.code_point; });
    return out;
}

std::size_t count_code_points(std::string_view utf8) {
    std::size_t count = 0;
    for_each_step(utf8, [&](const Step&, std::size_t) { ++count; });
    return count;
}

std::string_view prefix(std::string_view utf8, std::size_t max_chars) {
    std::size_t end = 0;
    for (std::size_t count = 0; count < max_chars && end < utf8.size(); ++count)
        end += decode_one(utf8, end).length;
    return utf8.substr(0, end);
}

std::string encode(char32_t c) {
    // Surrogates and values past U+10FFFF cannot be written as UTF-8, so they become U+FFFD.
    // Example: U+20AC gives E2 82 AC.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacement;
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view utf8) {
    std::size_t begin = utf8.size(), end = 0;
    for_each_step(utf8, [&](const Step& step, std::size_t pos) {
        // U+FFFD is not white space, so an invalid sequence keeps the text around it from being
        // trimmed away.
        if (is_space(step.code_point)) return;
        begin = std::min(begin, pos);
        end = pos + step.length;
    });
    // Text that is empty or only white space leaves `begin` at the size and `end` at 0, which
    // yields an empty view.
    return begin < end ? utf8.substr(begin, end - begin) : std::string_view{};
}

std::vector<std::string_view> split_whitespace(std::string_view utf8) {
    std::vector<std::string_view> tokens;
    // `npos` means no token has started yet.
    std::size_t start = std::string_view::npos;
    for_each_step(utf8, [&](const Step& step, std::size_t pos) {
        if (!is_space(step.code_point)) {
            if (start == std::string_view::npos) start = pos;
            return;
        }
        if (start != std::string_view::npos) tokens.push_back(utf8.substr(start, pos - start));
        start = std::string_view::npos;
    });
    if (start != std::string_view::npos) tokens.push_back(utf8.substr(start));
    return tokens;
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A "\r" is dropped only when a "\n" follows it. A last line without "\n" keeps its
        // trailing "\r", unlike in `first_line`.
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

std::optional<std::string_view> first_line(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

std::string to_lower(std::string_view utf8) {
    return map_case(utf8, detail::lower_table, std::string_view::npos);
}

std::string to_upper(std::string_view utf8) {
    return map_case(utf8, detail::upper_table, std::string_view::npos);
}

std::string upper_first(std::string_view utf8) { return map_case(utf8, detail::upper_table, 1); }

std::optional<std::uint64_t> parse_unsigned(std::string_view digits, std::uint64_t max) {
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // This rejects a value before it can pass `max`, without overflow. Example with max 255:
        // for "256", after 25 the test is (255 − 6) / 10 = 24 < 25, so it is rejected; for "255"
        // the test is 250 / 10 = 25, so it is accepted. The check `digit > max` keeps `max -
        // digit` from wrapping below zero. Leading zeros are accepted.
        if (digit > max || value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace text
