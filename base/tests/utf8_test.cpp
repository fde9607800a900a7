// Cutting UTF-8 to a byte bound: never inside a character.
#include "utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, ACutEndsBetweenCharacters) {
    const std::string e_acute = "\xC3\xA9", euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
    struct Case {
        std::string text;
        std::size_t max;
        std::string kept;
    };
    const Case cases[] = {
        {"abc", 3, "abc"},
        {"abc", 10, "abc"},
        {"abcd", 3, "abc"},
        {"", 0, ""},
        {"a", 0, ""},
        {"a" + e_acute, 2, "a"},
        {"a" + e_acute, 3, "a" + e_acute},
        {euro + euro, 5, euro},
        {smile + "b", 3, ""},
        {smile + "b", 4, smile},
        {"\xFF\x80x", 1, ""},  // not UTF-8: a stray 10xxxxxx stays with what comes before it
    };
    for (const auto& [text, max, kept] : cases) EXPECT_EQ(utf8::cut(text, max), kept) << max;
}

}  // namespace
