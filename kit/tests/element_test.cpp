// The element builder: fluent setters, hover styles that override only what they name, ids.
#include <gtest/gtest.h>

#include "element.hpp"

namespace {

// Hover sets only the background. Text colour and padding are unset in the hover style, so the
// hovered resolution keeps the base values for them.
TEST(Element, HoverOverridesOnlyWhatItNames) {
    auto e = kit::div()
                 .bg(kit::rgba(0xffffff0d))
                 .text_color(kit::rgb(0xb4b8c8))
                 .px(kit::rem(0.75))
                 .hover(kit::style().bg(kit::rgba(0xffffff1a)));
    kit::StyleProps plain = e.resolved_style(false), hovered = e.resolved_style(true);
    EXPECT_EQ(std::get<kit::Hsla>(*plain.background), kit::rgba(0xffffff0d));
    EXPECT_EQ(std::get<kit::Hsla>(*hovered.background), kit::rgba(0xffffff1a));
    EXPECT_EQ(hovered.text_color, kit::rgb(0xb4b8c8));
    EXPECT_EQ(hovered.padding.left, kit::rem(0.75));
}

TEST(Element, SettersWriteTheirProperties) {
    // flex_1 sets grow and shrink to 1 with a 0% basis. rounded_full uses a 9999 px radius.
    // truncate sets nowrap and ellipsis together. border_r leaves the other sides unset.
    auto e = kit::div().flex_1().rounded_full().truncate().border_r(kit::px(1));
    const auto& s = e.style();
    EXPECT_EQ(s.grow, 1.0f);
    EXPECT_EQ(s.shrink, 1.0f);
    EXPECT_EQ(s.basis, kit::pct(0));
    EXPECT_EQ(s.radius, kit::px(9999));
    EXPECT_EQ(s.nowrap, true);
    EXPECT_EQ(s.ellipsis, true);
    EXPECT_EQ(s.border_widths.right, kit::px(1));
    EXPECT_FALSE(s.border_widths.left.has_value());
}

TEST(Element, IdsAndIconNames) {
    // An id joins its name and index with "/". Ids differ if either part differs, and these two
    // indexes must hash apart.
    EXPECT_EQ(kit::ElementId("size", 2).to_string(), "size/2");
    EXPECT_NE(kit::ElementId("size", 2), kit::ElementId("fps", 2));
    EXPECT_NE(kit::ElementIdHash{}(kit::ElementId("size", 0)),
              kit::ElementIdHash{}(kit::ElementId("size", 1)));
    // A path loses its directory and ".svg" to give the name, and a bare name is kept as it is.
    EXPECT_EQ(kit::Icon("icons/refresh-cw.svg").name, "refresh-cw");
    EXPECT_EQ(kit::Icon("wifi").name, "wifi");
}

TEST(Element, ChildrenKeepTheirOrder) {
    // children appends after child in list order, and an icon gets a default width of 16 px.
    auto e = kit::div().child(kit::text("a")).children({kit::text("b"), kit::icon("x")});
    ASSERT_EQ(e.child_elements().size(), 3u);
    EXPECT_EQ(std::get<kit::TextContent>(e.child_elements()[1].element_content()).text, "b");
    EXPECT_EQ(e.child_elements()[2].style().width, kit::px(16));
}

}  // namespace
