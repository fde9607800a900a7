// The kit's layout against a browser: each fixture holds a small tree as CSS and the boxes
// headless chromium computed for it (scripts/layout-fixtures); the kit must agree. Then the line
// breaker, scroll offsets and hover on small trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <nlohmann/json.hpp>

#include "layout.hpp"
#include "testing.hpp"

namespace {

using nlohmann::json;

// Reads one CSS length. "auto" stays auto, "12px" gives 12 px and "50%" gives 50 percent, because
// stof stops at the unit. A bare number such as "12" is read as pixels too, and text that stof
// cannot start on throws.
kit::Length length(const std::string& v) {
    if (v == "auto") return kit::auto_length();
    if (v.ends_with("px")) return kit::px(std::stof(v));
    if (v.ends_with("%")) return kit::pct(std::stof(v));
    return kit::px(std::stof(v));
}

// Splits a value at whitespace, so "  1px  2px " gives {"1px", "2px"} and an empty value gives no
// words.
std::vector<std::string> words(const std::string& v) {
    std::vector<std::string> out;
    std::istringstream in(v);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The CSS the fixtures use, written with the kit's setters; false for a property or value the
// reader does not know.
bool apply(kit::Element& e, const std::string& k, const std::string& v) {
    // The words of a shorthand value, read below by sides, gap and flex.
    auto w = words(v);
    // Expands a one- to four-word shorthand the CSS way through the four setters passed in. One
    // word sets every side; two set top and bottom, then right and left. With three words, such as
    // "1px 2px 3px", left takes the second word, 2px.
    auto sides = [&](auto top, auto right, auto bottom, auto left) {
        std::size_t n = w.size();
        (e.*top)(length(w[0]));
        (e.*right)(length(w[n > 1 ? 1 : 0]));
        (e.*bottom)(length(w[n > 2 ? 2 : 0]));
        (e.*left)(length(w[n > 3 ? 3 : (n > 1 ? 1 : 0)]));
    };
    using E = kit::Element;
    using Set = E& (E::*)(kit::Length)&;
    // Properties that take a single length, each mapped to the kit setter that writes it. Set is a
    // pointer to a setter that can be called on an lvalue element, and it is called through .*
    // below.
    static const std::map<std::string, Set> lengths = {{"width", &E::w},
                                                       {"height", &E::h},
                                                       {"min-width", &E::min_w},
                                                       {"min-height", &E::min_h},
                                                       {"max-width", &E::max_w},
                                                       {"max-height", &E::max_h},
                                                       {"column-gap", &E::gap_x},
                                                       {"row-gap", &E::gap_y},
                                                       {"margin-left", &E::ml},
                                                       {"margin-right", &E::mr},
                                                       {"margin-top", &E::mt},
                                                       {"margin-bottom", &E::mb},
                                                       {"border-width", &E::border},
                                                       {"border-right-width", &E::border_r},
                                                       {"top", &E::top},
                                                       {"left", &E::left},
                                                       {"right", &E::right},
                                                       {"bottom", &E::bottom},
                                                       {"flex-basis", &E::flex_basis}};
    // Keyword values the kit can express; any other value is refused rather than read as the
    // default, so that a fixture cannot pass while testing something else.
    using Keyword = std::function<void(E&)>;
    // Makes a keyword action that writes the alignment into the element's style props: into
    // align_self when self is true, and into align_items otherwise.
    auto align = [](bool self, kit::Align a) {
        return [self, a](E& e) {
            (self ? e.style_props().align_self : e.style_props().align_items) = a;
        };
    };
    // Keyed by property and value together, so a property is known only with the values listed
    // here. flex-wrap: wrap applies, while flex-wrap: nowrap finds nothing and falls through to
    // false.
    static const std::map<std::pair<std::string, std::string>, Keyword> keywords = {
        {{"display", "flex"}, [](E& e) { e.flex(); }},
        {{"flex-direction", "column"}, [](E& e) { e.flex_col(); }},
        {{"flex-direction", "row"}, [](E& e) { e.flex_row(); }},
        {{"flex-wrap", "wrap"}, [](E& e) { e.flex_wrap(); }},
        {{"align-items", "center"}, align(false, kit::Align::Center)},
        {{"align-items", "flex-start"}, align(false, kit::Align::Start)},
        {{"align-items", "flex-end"}, align(false, kit::Align::End)},
        {{"align-items", "stretch"}, align(false, kit::Align::Stretch)},
        {{"align-self", "center"}, align(true, kit::Align::Center)},
        {{"align-self", "flex-start"}, align(true, kit::Align::Start)},
        {{"align-self", "flex-end"}, align(true, kit::Align::End)},
        {{"align-self", "stretch"}, align(true, kit::Align::Stretch)},
        {{"justify-content", "flex-start"}, [](E& e) { e.justify_start(); }},
        {{"justify-content", "center"}, [](E& e) { e.justify_center(); }},
        {{"justify-content", "flex-end"}, [](E& e) { e.justify_end(); }},
        {{"justify-content", "space-between"}, [](E& e) { e.justify_between(); }},
        {{"justify-content", "space-around"}, [](E& e) { e.justify_around(); }},
        {{"justify-content", "space-evenly"}, [](E& e) { e.justify_evenly(); }},
        {{"position", "absolute"}, [](E& e) { e.absolute(); }},
        {{"position", "relative"}, [](E& e) { e.relative(); }},
        {{"overflow", "hidden"}, [](E& e) { e.overflow_hidden(); }},
        // The kit's scroll containers show their bar only when the content overflows.
        {{"overflow-y", "auto"}, [](E& e) { e.overflow_y_scroll(); }},
        {{"overflow-y", "scroll"}, [](E& e) { e.overflow_y_scroll(); }},
        {{"scrollbar-gutter", "stable"}, [](E& e) { e.scrollbar_gutter_stable(); }},
        {{"scrollbar-gutter", "auto"}, [](E& e) { e.scrollbar_gutter_stable(false); }},
        {{"white-space", "nowrap"}, [](E& e) { e.whitespace_nowrap(); }},
        {{"overflow-wrap", "anywhere"}, [](E& e) { e.overflow_wrap_anywhere(true); }},
        {{"overflow-wrap", "normal"}, [](E& e) { e.overflow_wrap_anywhere(false); }},
    };
    // Single lengths are tried first, then keywords, then the shorthands. A property in the length
    // table is therefore always read as a length.
    if (auto it = lengths.find(k); it != lengths.end()) {
        (e.*(it->second))(length(v));
    } else if (auto keyword = keywords.find({k, v}); keyword != keywords.end()) {
        keyword->second(e);
    } else if (k == "gap") {
        // gap takes the row gap first: "4px 8px" sets gap_y to 4 and gap_x to 8, and a single word
        // sets both.
        e.gap_y(length(w[0])).gap_x(length(w.size() > 1 ? w[1] : w[0]));
    } else if (k == "padding") {
        // The casts give sides the padding setters as Set, the type it calls through.
        sides(Set(&E::pt), Set(&E::pr), Set(&E::pb), Set(&E::pl));
    } else if (k == "flex") {
        // Only the three-word form is read, as grow, shrink, basis: "1 0 10px" gives grow 1,
        // shrink 0 and a basis of 10 px.
        e.flex_grow(std::stof(w[0])).flex_shrink(std::stof(w[1])).flex_basis(length(w[2]));
    } else if (k == "flex-grow") {
        e.flex_grow(std::stof(v));
    } else if (k == "flex-shrink") {
        e.flex_shrink(std::stof(v));
    } else {
        // An unknown property, or a known one with a value that no branch takes, returns false for
        // the caller to flag.
        return false;
    }
    return true;
}

// Builds the element tree from a fixture node, depth first. A node with "text" becomes a text
// element, and its other keys are ignored. Any other node becomes a div with its id, style and
// children, and a missing style or children list reads as empty. An unknown style adds a failure
// but building goes on, so one fixture reports every style it cannot express.
kit::Element build(const json& node) {
    if (node.contains("text")) return kit::text(node["text"].get<std::string>());
    kit::Element e = kit::div();
    if (node.contains("id")) e.id(node["id"].get<std::string>());
    json style = node.value("style", json::object()),
         children = node.value("children", json::array());
    for (auto& [k, v] : style.items())
        if (!apply(e, k, v.get<std::string>()))
            ADD_FAILURE() << "fixture uses an unknown style " << k << ": " << v;
    for (const auto& c : children) e.child(build(c));
    return e;
}

// Parameterised by a fixture's file stem, the name of its JSON file in the fixture folder.
class BrowserFixture : public testing::TestWithParam<std::string> {};

// Lays the fixture's tree out in its viewport and checks each box the fixture lists against the
// browser's, within half a pixel. Elements the fixture does not list go unchecked.
TEST_P(BrowserFixture, BoxesMatchTheBrowser) {
    auto path = std::filesystem::path(POCKETGLASS_SOURCE_DIR) / "kit/tests/fixtures/layout" /
                (GetParam() + ".json");
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    json fixture = json::parse(in);
    kit::Element root = build(fixture["tree"]);
    kit::testing::FixedMeasurer measurer(0.6f, 1.0f);
    // Scroll bars take room only where the fixture's browser showed them.
    kit::LayoutInput input{.rem = 14,
                           .measurer = &measurer,
                           .root_text = {.size = 10, .line_height = 10},
                           .scrollbar = fixture.value("scrollbar_px", 0.0f)};
    // The viewport is stored as [width, height], and each entry under "boxes" as [x, y, width,
    // height] keyed by element id.
    auto vp = fixture["viewport"];
    kit::LayoutNode laid =
        kit::layout::compute(root, vp[0].get<float>(), vp[1].get<float>(), input);
    for (auto& [id, box] : fixture["boxes"].items()) {
        const kit::LayoutNode* n = kit::layout::find(laid, id);
        // ASSERT ends the test here, so a missing id is never dereferenced below.
        ASSERT_NE(n, nullptr) << id;
        kit::Rect want{box[0].get<float>(), box[1].get<float>(), box[2].get<float>(),
                       box[3].get<float>()};
        EXPECT_NEAR(n->box.x, want.x, 0.5) << id << " x";
        EXPECT_NEAR(n->box.y, want.y, 0.5) << id << " y";
        EXPECT_NEAR(n->box.w, want.w, 0.5) << id << " width";
        EXPECT_NEAR(n->box.h, want.h, 0.5) << id << " height";
    }
}

// Lists the stems of the .json files in the fixture folder, sorted so the instantiated tests keep
// one order whatever order the directory yields.
std::vector<std::string> fixture_names() {
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(
             std::filesystem::path(POCKETGLASS_SOURCE_DIR) / "kit/tests/fixtures/layout"))
        if (f.path().extension() == ".json") names.push_back(f.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The lambda names each instance after its fixture stem instead of its index.
INSTANTIATE_TEST_SUITE_P(Layout, BrowserFixture, testing::ValuesIn(fixture_names()),
                         [](const auto& info) { return info.param; });

// Each pair is either a known property with a value it has no entry for, or a property the reader
// lacks. The last check shows that flex-wrap itself is known, so the refusal of nowrap comes from
// the value.
TEST(LayoutFixtureReader, RefusesWhatItCannotExpress) {
    const std::pair<std::string, std::string> refused[] = {
        {"flex-wrap", "nowrap"}, {"display", "grid"},      {"justify-content", "stretch"},
        {"overflow", "clip"},    {"text-align", "center"},
    };
    for (const auto& [property, value] : refused) {
        kit::Element e = kit::div();
        EXPECT_FALSE(apply(e, property, value)) << property << ": " << value;
    }
    kit::Element e = kit::div();
    EXPECT_TRUE(apply(e, "flex-wrap", "wrap"));
}

// Three 10 px items in a 100 px row: 70 px left to share out.
TEST(Layout, JustifyContentSharesTheFreeSpace) {
    using E = kit::Element;
    struct Case {
        const char* name;
        E& (E::*justify)() &;
        std::array<float, 3> x;
    };
    // Free space is 100 − 3 × 10 = 70. center puts 35 before the first item, and between puts 35
    // between each two. around gives each item 70 / 3 split over its two sides, so the first
    // starts at 70 / 6 and each next one is 10 + 70 / 3 further on. evenly makes four equal gaps
    // of 17.5.
    const Case cases[] = {
        {"start", &E::justify_start, {0, 10, 20}},
        {"center", &E::justify_center, {35, 45, 55}},
        {"end", &E::justify_end, {70, 80, 90}},
        {"between", &E::justify_between, {0, 45, 90}},
        {"around", &E::justify_around, {70.f / 6, 45, 90 - 70.f / 6}},
        {"evenly", &E::justify_evenly, {17.5, 45, 72.5}},
    };
    for (const Case& c : cases) {
        kit::Element row = kit::div().flex().w(kit::px(100)).h(kit::px(10));
        (row.*c.justify)();
        for (const char* id : {"a", "b", "c"})
            row.child(kit::div().id(id).w(kit::px(10)).h(kit::px(10)));
        kit::LayoutInput input;
        // The 200 × 100 viewport is larger than the row, so the row's own 100 px width fixes the
        // free space.
        kit::LayoutNode laid = kit::layout::compute(row, 200, 100, input);
        int i = 0;
        for (const char* id : {"a", "b", "c"})
            EXPECT_NEAR(kit::layout::find(laid, id)->box.x, c.x[i++], 0.01) << c.name << " " << id;
    }
}

}  // namespace

namespace {

// A 50 px scroll container over 120 px of content can scroll 70 px. A wanted offset of 500 is
// clamped to 70, and one of −10 is clamped to 0. The content moves up by the offset used, because
// the container sits at the top with no padding.
TEST(Layout, ScrollContainersClampTheirOffset) {
    struct Case {
        float wanted, used;
    };
    for (Case c : {Case{0, 0}, Case{30, 30}, Case{500, 70}, Case{-10, 0}}) {
        auto tree = kit::div().child(kit::div()
                                         .id("s")
                                         .max_h(kit::px(50))
                                         .overflow_y_scroll()
                                         .p(kit::px(0))
                                         .child(kit::div().id("inner").h(kit::px(120))));
        // The wanted offset is given per element id, and the layout reports the clamped one in
        // scroll_y.
        kit::ScrollOffsets offsets{{kit::ElementId("s"), c.wanted}};
        kit::LayoutInput input{.scroll = &offsets};
        kit::LayoutNode laid = kit::layout::compute(tree, 200, 100, input);
        const kit::LayoutNode* s = kit::layout::find(laid, "s");
        EXPECT_EQ(s->box.h, 50);
        EXPECT_EQ(s->scroll_max, 70);
        EXPECT_EQ(s->scroll_y, c.used);
        EXPECT_EQ(kit::layout::find(laid, "inner")->box.y, -c.used);
    }
}

TEST(Layout, LinesBreakAtBlanksAndLongWordsWhereTheyFillTheLine) {
    // Bytes of the form 10xxxxxx continue a UTF-8 code point, so counting the others gives one
    // unit per code point: "é" is two bytes but measures 1.
    auto width = [](std::string_view s) {  // 1 per code point
        return static_cast<float>(
            std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xc0) != 0x80; }));
    };
    struct Case {
        std::string text;
        std::optional<float> max;
        bool anywhere;
        std::vector<std::string_view> lines;
    };
    // With no max width the text stays on one line, and blanks at line ends are dropped. Without
    // anywhere, a long word overflows on a line of its own; with it, the word is cut at 4, and "89
    // b" still fits in 4. A max below one code point, 0 or 0.5, still puts one code point on each
    // line. Empty or blank text gives one empty line.
    const Case cases[] = {
        {"one two three", std::nullopt, true, {"one two three"}},
        {"one two three", 7, false, {"one two", "three"}},
        {"  one   two  ", 3, false, {"one", "two"}},
        {"", 5, true, {""}},
        {"a 0123456789 b", 4, false, {"a", "0123456789", "b"}},
        {"a 0123456789 b", 4, true, {"a", "0123", "4567", "89 b"}},
        {"0123456789", 0, true, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {"ab  c", 0, true, {"a", "b", "c"}},
        {"   ", 0, true, {""}},
        {"0123456789", 0.5f, true, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {"héééllo wörld", 3, true, {"héé", "éll", "o", "wör", "ld"}},  // whole code points
    };
    for (const auto& c : cases) {
        auto lines = kit::break_lines(c.text, c.max, width, c.anywhere);
        EXPECT_EQ(lines, c.lines) << c.text << " at " << c.max.value_or(-1)
                                  << (c.anywhere ? " anywhere" : "");
    }
}

// A start of a word is narrower or wider than its code points summed (kerning, here a quarter
// between each two): the line ends where the start measured whole fills it, but a word too long
// to shape is cut where its code points summed fill it.
TEST(Layout, AWordBreaksWhereItsStartMeasuredWholeFillsTheLine) {
    struct Case {
        std::size_t length;
        float kerning;
        std::size_t per_line, lines;
    };
    // A start of n code points measures n + kerning × (n − 1). At −0.25, ten measure 7.75 and
    // eleven 8.5, so 40 break into four lines of 10. At +0.25, six measure 7.25 and seven 8.5, so
    // lines hold 6 and 40 take 7 lines. The third word is too long to shape, so its code points
    // are summed at 1 each and lines hold 8.
    for (Case c : {Case{40, -0.25f, 10, 4}, Case{40, 0.25f, 6, 7},
                   Case{kit::longest_shaped_word + 44, -0.25f, 8, 38}}) {
        auto width = [&](std::string_view s) {
            auto n = static_cast<float>(s.size());
            return s.empty() ? 0 : n + c.kerning * (n - 1);
        };
        const std::string word(c.length, 'x');
        auto lines = kit::break_lines(word, 8, width, true);
        EXPECT_EQ(lines.size(), c.lines) << c.length << " " << c.kerning;
        EXPECT_EQ(lines.front().size(), c.per_line) << c.length << " " << c.kerning;
    }
}

// Breaking a word of many lines measures about as much text as the word holds, not the rest of
// the word again for each line.
TEST(Layout, AWordOfManyLinesIsBrokenMeasuringAboutItsLength) {
    // measured sums the length of every string handed to width. Re-measuring the rest of the word
    // for each line would come to about length² / 16 characters, 25 million for 20000, far above
    // the bound of 4 × length.
    for (std::size_t length : {kit::longest_shaped_word, std::size_t{20000}}) {
        std::size_t measured = 0;  // characters, over every measurement
        auto width = [&](std::string_view s) {
            measured += s.size();
            return static_cast<float>(s.size());
        };
        const std::string word(length, 'x');
        auto lines = kit::break_lines(word, 8, width, true);
        EXPECT_EQ(lines.size(), length / 8);
        EXPECT_LE(measured, 4 * length) << length;
    }
}

// A layout that starts from the last one's sizes: what did not change is not measured again, and
// every box is where a layout from scratch puts it.
struct CountingMeasurer : kit::TextMeasurer {
    // Counts each text it is asked to measure and passes the measuring on to a fixed measurer, so
    // the sizes stay those of a plain FixedMeasurer.
    kit::testing::FixedMeasurer fixed{0.6f, 1.0f};
    std::map<std::string, int> measured;  // by text
    kit::TextSize measure(std::string_view text, const kit::TextStyle& style,
                          std::optional<float> max_width) override {
        ++measured[std::string(text)];
        return fixed.measure(text, style, max_width);
    }
};

// Page's defaults give the first layout, and each case changes one field for the second.
struct Page {
    std::string second = "second text";
    float width = 200;
    int rows = 2;  // the scroll container shows three
};

// Three parts. First, a flex row of a text that grows to 20 px when hovered, beside a growing box
// with the second text. Second, a row whose 150 px box sits beside a 120 px one, overflowing the
// page's 200 px so that it must shrink. Third, the scrolling list.
kit::Element page(const Page& p) {
    // The list is 60 px tall with 20 px rows: two rows fit, while five overflow and bring a scroll
    // bar.
    auto rows = kit::div().id("list").h(kit::px(60)).overflow_y_scroll();
    for (int i = 0; i < p.rows; ++i) rows.child(kit::div().h(kit::px(20)).child(kit::text("row")));
    return kit::div()
        .w(kit::px(p.width))
        .child(
            kit::div()
                .flex_row()
                .gap(kit::px(4))
                .child(
                    kit::text("first text").id("first").hover(kit::style().text_size(kit::px(20))))
                .child(kit::div().flex_1().child(kit::text(p.second))))
        .child(kit::div()
                   .flex_row()
                   .child(kit::div().flex_1().w(kit::px(150)).child(kit::text("shrinks")))
                   .child(kit::div().w(kit::px(120))))
        .child(std::move(rows));
}

// Flattens a laid-out tree into its boxes in pre-order, so two layouts of one tree compare box by
// box.
std::vector<kit::Rect> boxes(const kit::LayoutNode& n) {
    std::vector<kit::Rect> out{n.box};
    for (const auto& c : n.children) std::ranges::copy(boxes(c), std::back_inserter(out));
    return out;
}

TEST(Layout, ALayoutFromTheLastOneMeasuresOnlyWhatChanged) {
    struct Case {
        const char* name;
        Page next;
        kit::IdSet hovered;
        std::set<std::string> measured;  // the texts measured again
    };
    // A change reaches the texts whose constraints it changes (those sharing its flex row), and
    // no subtree beside it.
    const Case cases[] = {
        {"nothing changed", {}, {}, {}},
        {"a text changed",
         {.second = "another second text"},
         {},
         {"another second text", "first text"}},
        {"hovered", {}, {"first"}, {"first text", "second text"}},
        {"the list overflows", {.rows = 5}, {}, {"row"}},
        {"narrower", {.width = 150}, {}, {"first text", "row", "second text", "shrinks"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingMeasurer m;
        kit::IdSet none;
        kit::Element before = page({});
        kit::LayoutInput input{.rem = 14, .measurer = &m, .hovered = &none};
        kit::LayoutNode last = kit::layout::compute(before, 400, 300, input);
        // The ids that showed a scroll bar in the first layout, passed on as had_scrollbar for the
        // second.
        kit::IdSet bars = kit::layout::with_scrollbar(last);
        // Cleared so that only the second layout's measurements are counted.
        m.measured.clear();
        kit::Element after = page(c.next);
        input.hovered = &c.hovered;
        input.had_scrollbar = &bars;
        // The second layout gets the first as previous, together with the case's hover set and the
        // scroll bars the first layout showed.
        input.previous = &last;
        kit::LayoutNode next = kit::layout::compute(after, 400, 300, input);
        std::set<std::string> measured;
        for (const auto& [text, times] : m.measured) measured.insert(text);
        EXPECT_EQ(measured, c.measured);
        // The same tree laid out from scratch, with had_scrollbar still set, must give the same
        // boxes in the same order.
        input.previous = nullptr;
        EXPECT_EQ(boxes(next), boxes(kit::layout::compute(after, 400, 300, input)));
    }
}

// a's hover style makes it 30 px tall instead of 10, and b, stacked below it, moves down to 30.
// This shows the hover style took part in the layout.
TEST(Layout, HoverStylesApplyToTheHoveredIds) {
    auto tree = kit::div()
                    .child(kit::div().id("a").h(kit::px(10)).hover(kit::style().h(kit::px(30))))
                    .child(kit::div().id("b").h(kit::px(10)));
    kit::IdSet hovered{kit::ElementId("a")};
    kit::LayoutNode laid = kit::layout::compute(tree, 100, 100, {.hovered = &hovered});
    EXPECT_TRUE(kit::layout::find(laid, "a")->hovered);
    EXPECT_EQ(kit::layout::find(laid, "b")->box.y, 30);
}

}  // namespace
