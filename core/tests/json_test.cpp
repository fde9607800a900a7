/*
 * Tests the json module's parser, its typed readers and its two writers. Phone and its Read
 * specialization show how a record type is read: required and optional members are pulled from a
 * Record, then finish decides whether the whole object is accepted. The cases pin strict input
 * with one value, valid UTF-8, bounded depth and number range. They also pin duplicate-key rules
 * that differ between records, maps and generic lookup, and output that keeps member order and
 * round-trips through parse.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>

#include "json.hpp"

namespace {

// A record with one required string, one nullable string and a list of 32-bit ports.
struct Phone {
    std::string address;
    std::optional<std::string> name;
    std::vector<std::uint32_t> ports;
    bool operator==(const Phone&) const = default;
};

}  // namespace

template <>
struct json::Read<Phone> {
    // Members are read one by one from the Record, and the result passes through finish. The cases
    // below expect duplicate keys, a missing address or a wrongly typed member to fail, and
    // unknown members to be ignored.
    static json::Result<Phone> from(const json::Value& value) {
        json::Record record(value);
        Phone phone{.address = record.required<std::string>("address"),
                    .name = record.optional<std::optional<std::string>>("name"),
                    .ports = record.optional<std::vector<std::uint32_t>>("ports")};
        return record.finish(std::move(phone));
    }
};

namespace {

// Depth 3 gives "[[[]]]".
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A document must be exactly one JSON value with only whitespace around it. Trailing text, an
// embedded NUL, a byte-order mark, comments, trailing commas, malformed UTF-8, a lone surrogate
// escape and a number beyond double range all fail. Nesting exactly max_depth deep passes, and one
// more level fails.
TEST(Json, ParseAcceptsOneValueOfStrictJsonOnly) {
    struct Case {
        std::string text;
        bool valid;
    };
    const std::vector<Case> cases{
        {"{}", true},
        {" \t\r\n{}\n\n", true},
        {R"(["a/b\u00e9\ud83d\ude00"])", true},
        {"\"caf\xC3\xA9\"", true},
        {"", false},
        {"   ", false},
        {"{} x", false},
        {"{}{}", false},
        {"{},", false},
        {std::string("{}\0", 3), false},
        {std::string("{}\0 x", 5), false},
        {std::string("[\0]", 3), false},
        {"\xEF\xBB\xBF{}", false},
        {"// note\n{}", false},
        {"[1,]", false},
        {"{\"a\" 1}", false},
        {"\"\xFF\"", false},
        {"\"\xC0\xAF\"", false},
        {"\"\xED\xA0\x80\"", false},
        {R"("\ud800")", false},
        {"[1e999]", false},
        {nested(json::max_depth), true},
        {nested(json::max_depth + 1), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::parse(c.text).has_value(), c.valid) << c.text.substr(0, 40);
}

// Each text is read at both widths: 4294967296 fails only for 32 bits, and 18446744073709551616
// fails for both. Any fraction, exponent, negative sign, string or literal fails even when the
// value is whole, while -0 reads as 0.
TEST(Json, WholeNumbersAreRangeChecked) {
    struct Case {
        std::string text;
        std::optional<std::uint64_t> u32;
        std::optional<std::uint64_t> u64;
    };
    const std::vector<Case> cases{
        {"0", 0, 0},
        {"4294967295", 4294967295u, 4294967295u},
        {"4294967296", std::nullopt, 4294967296u},
        {"18446744073709551615", std::nullopt, 18446744073709551615u},
        {"18446744073709551616", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"-0", 0, 0},
        {"1.0", std::nullopt, std::nullopt},
        {"1.5", std::nullopt, std::nullopt},
        {"1e2", std::nullopt, std::nullopt},
        {"\"7\"", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto u32 = json::read_document<std::uint32_t>(c.text);
        auto u64 = json::read_document<std::uint64_t>(c.text);
        EXPECT_EQ(u32 ? std::optional<std::uint64_t>(*u32) : std::nullopt, c.u32) << c.text;
        EXPECT_EQ(u64 ? std::optional<std::uint64_t>(*u64) : std::nullopt, c.u64) << c.text;
    }
    // -0 also parses to the same value as 0.
    EXPECT_EQ(json::parse("[-0, 1]"), json::parse("[0, 1]"));
}

// Keys given twice make the record fail even for unknown members, but duplicates inside an ignored
// member's own object do not. A member present as null is accepted for name and refused for ports.
TEST(Json, RecordsRefuseKeysGivenTwiceAndIgnoreUnknownMembers) {
    struct Case {
        std::string text;
        std::optional<Phone> phone;
    };
    const std::vector<Case> cases{
        {R"({"address":"a:1"})", Phone{"a:1", std::nullopt, {}}},
        {R"({"address":"a:1","name":null})", Phone{"a:1", std::nullopt, {}}},
        {R"({"name":"Pixel","address":"a:1","ports":[5,6]})", Phone{"a:1", "Pixel", {5, 6}}},
        {R"({"address":"a:1","extra":{"x":1,"x":2},"more":[1]})", Phone{"a:1", std::nullopt, {}}},
        {R"({"address":"a:1","address":"a:1"})", std::nullopt},
        {R"({"address":"a:1","name":"x","name":"y"})", std::nullopt},
        {R"({"address":"a:1","other":1,"other":2})", std::nullopt},
        {R"({"name":"Pixel"})", std::nullopt},
        {R"({"address":null})", std::nullopt},
        {R"({"address":5})", std::nullopt},
        {R"({"address":"a:1","ports":null})", std::nullopt},
        {R"({"address":"a:1","ports":[-1]})", std::nullopt},
        {R"({"address":"a:1","name":false})", std::nullopt},
        {R"(["a:1"])", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = json::read_document<Phone>(c.text);
        EXPECT_EQ(got ? std::optional<Phone>(*got) : std::nullopt, c.phone) << c.text;
    }
}

TEST(Json, MapsKeepTheLaterValueAndNestedRecordsStayStrict) {
    using Phones = std::map<std::string, Phone>;
    // In a map the later of two equal keys wins, and the map comes out ordered by key.
    auto later = json::read_document<Phones>(
        R"({"b":{"address":"1"},"a":{"address":"2"},"b":{"address":"3"}})");
    ASSERT_TRUE(later);
    EXPECT_EQ(*later, (Phones{{"a", {"2"}}, {"b", {"3"}}}));
    // The map's looseness does not reach the records inside it.
    EXPECT_FALSE(json::read_document<Phones>(R"({"a":{"address":"1","address":"2"}})"));
    EXPECT_FALSE(json::read_document<Phones>(R"({"a":{}})"));
    EXPECT_FALSE(json::read_document<Phones>("[]"));
}

// Names are lowercase and matched exactly. The object form must hold exactly one key, the name,
// with null as its value.
TEST(Json, ModeIsItsNameOrAnObjectHoldingOnlyThatNameWithNull) {
    struct Case {
        std::string text;
        std::optional<Mode> mode;
    };
    const std::vector<Case> cases{
        {R"("camera")", Mode::Camera},
        {R"("game")", Mode::Game},
        {R"({"desktop":null})", Mode::Desktop},
        {R"("Camera")", std::nullopt},
        {R"("")", std::nullopt},
        {R"("video")", std::nullopt},
        {R"({"camera":1})", std::nullopt},
        {R"({"camera":{}})", std::nullopt},
        {R"({"camera":null,"game":null})", std::nullopt},
        {R"({"Camera":null})", std::nullopt},
        {"{}", std::nullopt},
        {"2", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = json::read_document<Mode>(c.text);
        EXPECT_EQ(got ? std::optional<Mode>(*got) : std::nullopt, c.mode) << c.text;
    }
}

TEST(Json, GenericLookUpTakesTheLaterMember) {
    // Generic lookup answers from the later of two equal keys, unlike record reading.
    auto doc = json::parse(R"({"menu_bar":true,"auto_connect":"no","menu_bar":false})");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->find("menu_bar")->boolean(), false);
    // boolean() gives nothing for a member that is not a boolean.
    EXPECT_EQ(doc->find("auto_connect")->boolean(), std::nullopt);
    EXPECT_EQ(doc->find("missing"), nullptr);
    // find on anything but an object gives nullptr.
    EXPECT_EQ(json::parse("[true]")->find("menu_bar"), nullptr);
}

TEST(Json, PrettyOutputKeepsOrderAndLaysOutEveryLevel) {
    json::Value value = json::Object{
        {"wifi", json::Array{json::Object{{"address", "10.0.0.2:5555"}, {"name", "Pixel"}},
                             json::Object{{"address", "b"}}}},
        {"empty_list", json::Array{}},
        {"empty_map", json::Object{}},
        {"numbers", json::Array{0u, 4294967295u, -3, true, nullptr}},
        {"auto_start", json::Object{{"z", "mirror"}, {"a", "game"}}},
    };
    // Pretty output indents two spaces per level and puts each member and element on its own line.
    // It writes empty containers as [] and {}, and keeps insertion order rather than sorting, so z
    // comes before a.
    EXPECT_EQ(json::pretty(value), R"({
  "wifi": [
    {
      "address": "10.0.0.2:5555",
      "name": "Pixel"
    },
    {
      "address": "b"
    }
  ],
  "empty_list": [],
  "empty_map": {},
  "numbers": [
    0,
    4294967295,
    -3,
    true,
    null
  ],
  "auto_start": {
    "z": "mirror",
    "a": "game"
  }
})");
    // Compact output has no whitespace at all.
    EXPECT_EQ(json::compact(value),
              R"({"wifi":[{"address":"10.0.0.2:5555","name":"Pixel"},{"address":"b"}],)"
              R"("empty_list":[],"empty_map":{},"numbers":[0,4294967295,-3,true,null],)"
              R"("auto_start":{"z":"mirror","a":"game"}})");
    EXPECT_EQ(json::pretty(json::Object{}), "{}");
}

// The writers go through an object's members as a list, once: a key given twice is written twice,
// and a store of tens of thousands of entries comes out whole (the cost is in bench/json_writer).
TEST(Json, ObjectsAreWrittenAsTheirMembersInOrder) {
    json::Object profiles;
    std::string pretty = "{\n  \"profiles\": {", compact = "{\"profiles\":{";
    constexpr int count = 40'000;
    for (int i = 0; i < count; ++i) {
        // The last key repeats the first, so the output must hold both members in place.
        const std::string key =
            i == count - 1 ? "S0" : "S" + std::to_string(i);  // the last repeats the first
        profiles.emplace_back(key, json::Object{{"maxFps", static_cast<unsigned>(i)}});
        const char* comma = i > 0 ? "," : "";
        pretty += fmt::format("{}\n    \"{}\": {{\n      \"maxFps\": {}\n    }}", comma, key, i);
        compact += fmt::format("{}\"{}\":{{\"maxFps\":{}}}", comma, key, i);
    }
    pretty += "\n  }\n}";
    compact += "}}";
    const json::Value value = json::Object{{"profiles", std::move(profiles)}};
    // Compared whole: a failure's line-by-line diff of 120,000 lines would take minutes.
    EXPECT_TRUE(json::pretty(value) == pretty);
    EXPECT_TRUE(json::compact(value) == compact);
    // Parsing keeps both members of the repeated key, so the round trip compares equal.
    EXPECT_TRUE(json::parse(compact) == value);
}

// Whole values print as integers across the full 64-bit ranges, and doubles keep a fractional
// part, so 1.0 stays 1.0. Large exponents use e+, and infinity, which JSON cannot hold, becomes
// null.
TEST(Json, NumbersAreWrittenInTheirShortestForm) {
    struct Case {
        json::Value value;
        std::string written;
    };
    const Case cases[] = {
        {0u, "0"},
        {std::uint64_t{18446744073709551615u}, "18446744073709551615"},
        {std::int64_t{-9223372036854775807 - 1}, "-9223372036854775808"},
        {1.5, "1.5"},
        {1.0, "1.0"},
        {-0.1, "-0.1"},
        {1e100, "1e+100"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::compact(c.value), c.written) << c.written;
}

TEST(Json, StringsEscapeOnlyQuotesBackslashesAndControlCharacters) {
    struct Case {
        std::string raw;
        std::string written;
    };
    // Slash and DEL are written as they are, and multibyte UTF-8 passes through as its bytes; only
    // quotes, backslashes and bytes below 0x20 are escaped.
    const std::vector<Case> cases{
        {"\"", R"("\"")"},
        {"\\", R"("\\")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\0", 1), R"("\u0000")"},
        {"\x01\x0b\x1b\x1f", R"("\u0001\u000b\u001b\u001f")"},
        {"a/b\x7f", "\"a/b\x7f\""},
        {"S\x1f"
         "camera",
         R"("S\u001fcamera")"},
        {"Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\xB1",
         "\"Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\xB1\""},
        {" ", "\" \""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::compact(c.raw), c.written);
        // Each written form must also read back to the raw bytes.
        auto back = json::read_document<std::string>(c.written);
        ASSERT_TRUE(back) << c.written;
        EXPECT_EQ(*back, c.raw);
    }
    // Bytes that are not UTF-8 are written as U+FFFD, so the file stays readable.
    EXPECT_EQ(json::compact(std::string("a\xFF")), "\"a\xEF\xBF\xBD\"");
}

}  // namespace
