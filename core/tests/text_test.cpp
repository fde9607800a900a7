// Text helpers: lossy UTF-8 decoding, Unicode white space and case, splitting, numbers.
#include <gtest/gtest.h>

#include "text.hpp"

using namespace std::string_literals;

namespace {
// The mark that each invalid subpart decodes to, and that encode gives for 0xD800.
const std::string fffd = "\xEF\xBF\xBD";
}

// A maximal subpart is the longest run that begins a sequence that could still be valid; each such
// run, or each stray byte, becomes one mark.
TEST(Text, DecodeLossyReplacesEachMaximalInvalidSubpart) {
    struct Case {
        std::string bytes, expected;
    };
    const Case cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF"
         "b",
         "a" + fffd + "b"},
        {"\xC0\xAF", fffd + fffd},  // overlong lead: two bytes, two marks
        {"\xE2\x82", fffd},         // truncated at the end: one mark
        {"\xE2\x82"
         "A",
         fffd + "A"},                                     // truncated before ASCII
        {"\xED\xA0\x80", fffd + fffd + fffd},             // a surrogate is never valid
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},         // U+1F600
        {"\xF0\x9F\x98", fffd},
        {"\x80\x80", fffd + fffd},
        {"nul\0in"s, "nul\0in"s},
    };
    // The same table checks is_valid_utf8: input is valid exactly when decoding leaves it
    // unchanged, embedded NUL included, which the s suffix keeps in the string.
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(text::decode_lossy(bytes), expected) << testing::PrintToString(bytes);
        EXPECT_EQ(text::is_valid_utf8(bytes), bytes == expected) << testing::PrintToString(bytes);
    }
}

// Encodings of one, two, three and four bytes round-trip, and count_code_points gives 4 for the
// 10-byte string, counting points, not bytes.
TEST(Text, CodePointsAndEncodeRoundTrip) {
    const std::u32string points{U'a', 0xE9, 0x20AC, 0x1F600};
    std::string utf8;
    for (char32_t c : points) utf8 += text::encode(c);
    EXPECT_EQ(text::code_points(utf8), points);
    EXPECT_EQ(text::count_code_points(utf8), 4u);
    EXPECT_EQ(text::encode(0xD800), fffd);
}

TEST(Text, TrimAndSplitUseUnicodeWhiteSpace) {
    // U+00A0 no-break space, U+3000 ideographic space, U+2028 line separator, U+200B is not space.
    const std::string nbsp = "\xC2\xA0", ideo = "\xE3\x80\x80", ls = "\xE2\x80\xA8",
                      zwsp = "\xE2\x80\x8B";
    EXPECT_EQ(text::trim("  ok \n"), "ok");
    // trim strips only the ends, so the inner space of "a b" stays, and a string of white space
    // alone trims to empty.
    EXPECT_EQ(text::trim(nbsp + ideo + "a b" + ls + "\t"), "a b");
    EXPECT_EQ(text::trim(zwsp + "x"), zwsp + "x");
    EXPECT_EQ(text::trim(" \t\r\n"), "");
    EXPECT_EQ(text::trim(""), "");

    using Tokens = std::vector<std::string_view>;
    // Runs of any white space, ASCII or not, split once, and leading or trailing runs give no
    // empty token.
    EXPECT_EQ(text::split_whitespace("  a\t\tbc " + nbsp + "d "), (Tokens{"a", "bc", "d"}));
    EXPECT_EQ(text::split_whitespace(ideo), Tokens{});
    // is_space works on single code points rather than bytes.
    EXPECT_TRUE(text::is_space(0x85));
    EXPECT_FALSE(text::is_space(0x200B));
}

// A final line feed ends the last line without making an empty one: "one\n" gives one line, while
// "\n" gives one empty line and "" gives none.
TEST(Text, LinesDropCarriageReturnBeforeLineFeed) {
    using Lines = std::vector<std::string_view>;
    struct Case {
        std::string_view input;
        Lines expected;
    };
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"a\rb\r", {"a\rb\r"}},  // a lone carriage return is part of the line
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(text::lines(input), expected) << input;
}

// Only empty input gives nullopt; input that opens with a line feed gives an empty first line, and
// a carriage return just before the line feed is dropped.
TEST(Text, FirstLineEndsAtTheFirstLineFeed) {
    struct Case {
        std::string_view input;
        std::optional<std::string_view> expected;
    };
    const Case cases[] = {
        {"", std::nullopt}, {"one", "one"},     {"one\r\ntwo\n", "one"},
        {"\nsecond", ""},   {"a\rb\r", "a\rb"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(text::first_line(input), expected);
}

// Full mappings can change the length, so one character may become two, and a character with no
// mapping in a direction comes back unchanged.
TEST(Text, CaseMappingIsFullUnicode) {
    struct Case {
        std::string input, lower, upper;
    };
    const Case cases[] = {
        {"Physical Size", "physical size", "PHYSICAL SIZE"},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},  // Été
        {"stra\xC3\x9F"
         "e",
         "stra\xC3\x9F"
         "e",
         "STRASSE"},                                                   // ß → SS
        {"\xC4\xB0", "i\xCC\x87", "\xC4\xB0"},                         // İ → i̇
        {"\xCE\xA3\xCE\xB9", "\xCF\x83\xCE\xB9", "\xCE\xA3\xCE\x99"},  // Σι
        {"\xEF\xAC\x81", "\xEF\xAC\x81", "FI"},                        // ﬁ ligature
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},  // Deseret
        {"123 -_", "123 -_", "123 -_"},
    };
    for (const auto& [input, lower, upper] : cases) {
        EXPECT_EQ(text::to_lower(input), lower) << input;
        EXPECT_EQ(text::to_upper(input), upper) << input;
    }
    // upper_first maps only the first code point, with the same full mapping, and leaves the rest
    // alone.
    EXPECT_EQ(text::upper_first("\xC3\x9F"
                                "a"),
              "SSa");
    EXPECT_EQ(text::upper_first("phone one"), "Phone one");
    EXPECT_EQ(text::upper_first(""), "");
}

// One optional plus, then ASCII digits only, leading zeros allowed; max is inclusive, so "255"
// parses under 255 and "256" does not, and values past 64 bits are refused rather than wrapped.
TEST(Text, ParseUnsignedTakesPlusAndDigitsOnlyWithinRange) {
    struct Case {
        std::string_view input;
        std::uint64_t max;
        std::optional<std::uint64_t> value;
    };
    const Case cases[] = {
        {"0", 255, 0},
        {"+42", 255, 42},
        {"007", 255, 7},
        {"255", 255, 255},
        {"256", 255, std::nullopt},
        {"4294967295", UINT32_MAX, 4294967295u},
        {"4294967296", UINT32_MAX, std::nullopt},
        {"18446744073709551615", UINT64_MAX, UINT64_MAX},
        {"18446744073709551616", UINT64_MAX, std::nullopt},
        {"9", 5, std::nullopt},
        {"", 255, std::nullopt},
        {"+", 255, std::nullopt},
        {"-1", 255, std::nullopt},
        {"++1", 255, std::nullopt},
        {" 1", 255, std::nullopt},
        {"1 ", 255, std::nullopt},
        {"1a", 255, std::nullopt},
        {"\xD9\xA1", 255, std::nullopt},  // Arabic-Indic digit one
    };
    for (const auto& [input, max, value] : cases)
        EXPECT_EQ(text::parse_unsigned(input, max), value) << input;
    // The fixed-width forms are bounded by their type's maximum: 65536 is one past the 16-bit
    // limit.
    EXPECT_EQ(text::parse_u8("+100"), 100);
    EXPECT_EQ(text::parse_u16("65536"), std::nullopt);
    EXPECT_EQ(text::parse_u32("4294967295"), UINT32_MAX);
}
