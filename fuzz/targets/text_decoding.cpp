// Decoding untrusted bytes and the Unicode helpers built on it: the results are valid UTF-8,
// valid text decodes to itself, and trimming, splitting and case mapping keep it valid.
#include "driver.hpp"
#include "text.hpp"

void fuzz_one(std::string_view bytes) {
    const std::string decoded = text::decode_lossy(bytes);
    fuzz::check(text::is_valid_utf8(decoded), "decoding gave invalid UTF-8");
    fuzz::check(text::is_valid_utf8(bytes) == (decoded == bytes), "valid text changed");
    fuzz::check(text::decode_lossy(decoded) == decoded, "decoding twice changed the text");
    fuzz::check(text::code_points(decoded).size() == text::count_code_points(decoded),
                "counting disagrees with decoding");

    fuzz::check(text::is_valid_utf8(text::to_lower(decoded)), "lower case is invalid UTF-8");
    fuzz::check(text::is_valid_utf8(text::to_upper(decoded)), "upper case is invalid UTF-8");
    fuzz::check(text::is_valid_utf8(text::upper_first(decoded)), "upper first is invalid UTF-8");

    const std::string_view trimmed = text::trim(decoded);
    fuzz::check(text::trim(trimmed) == trimmed, "trimming twice changed the text");
    for (std::string_view token : text::split_whitespace(decoded)) {
        fuzz::check(!token.empty(), "an empty token");
        fuzz::check(text::trim(token) == token, "a token with white space at an end");
    }
    for (std::string_view line : text::lines(decoded))
        fuzz::check(line.find('\n') == std::string_view::npos, "a line holding a line feed");
}
