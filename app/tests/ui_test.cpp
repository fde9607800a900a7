// The widget set: element trees, layout and hover styles of each widget, and a gallery picture.
#include <gtest/gtest.h>

#include "application.hpp"
#include "testing.hpp"
#include "theme.hpp"
#include "ui.hpp"

namespace {

namespace kt = kit::testing;

// Reads a solid background, or transparent black when none is set. std::get throws if the
// background is a gradient.
kit::Hsla bg(const kit::StyleProps& s) {
    return s.background ? std::get<kit::Hsla>(*s.background) : kit::transparent_black();
}

// Resolves the element's style as it looks normally or under the pointer.
kit::StyleProps style(const kit::Element& e, bool hovered = false) {
    return e.resolved_style(hovered);
}

TEST(Widgets, ChipHasTheIconFirstAndATintedBackground) {
    // Without an icon the chip has the label as its only child.
    auto plain = ui::chip(std::nullopt, "USB", kit::rgb(0x8b8cf8));
    ASSERT_EQ(plain.child_elements().size(), 1u);
    EXPECT_EQ(kt::texts(plain), std::vector<std::string>{"USB"});
    auto with_icon =
        ui::chip(kit::Icon("wifi"), std::string("Wi-Fi"), kit::rgb(0x8b8cf8).with_alpha(0.5f));
    ASSERT_EQ(with_icon.child_elements().size(), 2u);
    EXPECT_EQ(kt::icons(with_icon.child_elements()[0]), std::vector<std::string>{"wifi"});
    // A tint with alpha 0.5 yields a chip background with alpha 0.07.
    EXPECT_FLOAT_EQ(bg(style(with_icon)).a, 0.07f);
    EXPECT_FALSE(
        with_icon.child_elements()[0].style().text_color.has_value());  // takes the chip's colour
    // Laying the chip out in a 400×100 row gives real boxes. The icon-to-text gap is then the
    // text's left edge minus the icon's right edge.
    auto laid = kt::lay_out(kit::div().flex_row().child(std::move(with_icon)), 400, 100);
    const auto& icon = laid.children[0].children[0].box;
    const auto& text = laid.children[0].children[1].box;
    EXPECT_FLOAT_EQ(text.x - (icon.x + icon.w), 3.5f);
    EXPECT_FLOAT_EQ(icon.w, 11);
}

TEST(Widgets, StepBadgeKeepsItsSizeForTwoDigits) {
    // Even with the two-digit number 12, the step's badge stays a 22×22 square.
    auto tree =
        kit::div().w(kit::px(300)).child(ui::step(12, "Plug in the cable", "Or pair over Wi-Fi."));
    auto laid = kt::lay_out(tree, 300, 200);
    const auto& badge = laid.children[0].children[0];
    EXPECT_EQ(badge.box.w, 22);
    EXPECT_EQ(badge.box.h, 22);
    EXPECT_EQ(kt::texts(*badge.element), std::vector<std::string>{"12"});
}

TEST(Widgets, SettingRowWrapsLongHelpAndKeepsTheControlInTheRow) {
    // Spaces at indexes 5, 11, 17 and so on split the help into five-letter words, so it can wrap
    // across many lines.
    std::string help(400, 'x');
    for (std::size_t i = 5; i < help.size(); i += 6) help[i] = ' ';
    auto row = ui::setting_row("Sound", help, kit::div().id("ctl").w(kit::px(36)).h(kit::px(20)));
    auto tree = kit::div().w(kit::px(320)).child(std::move(row));
    auto laid = kt::lay_out(tree, 320, 600);
    auto ctl = *kt::box_of(laid, "ctl");
    // The control ends at the 320 px right edge. The labels get 320 − 36 − 14 = 270 px, which
    // leaves a 14 px gap before the control.
    EXPECT_FLOAT_EQ(ctl.x + ctl.w, 320);
    const auto& labels = laid.children[0].children[0];
    EXPECT_FLOAT_EQ(labels.box.w, 320 - 36 - 14);
    EXPECT_GT(labels.box.h, 100);
    EXPECT_FLOAT_EQ(ctl.y, labels.box.y + (labels.box.h - 20) / 2);  // centred on the cross axis
}

TEST(Widgets, QrPanelAndIconTileSizes) {
    // 25 modules at 5 px each make a 125 px code. The panel measures 165 px, that is 125 plus 20
    // px of padding on each side.
    std::vector<std::vector<bool>> modules(25, std::vector<bool>(25, false));
    modules[0][0] = true;
    auto tree = kit::div().flex_row().child(ui::qr(modules, 5));
    auto laid = kt::lay_out(tree, 400, 400);
    const auto& panel = laid.children[0];
    EXPECT_EQ(panel.box.w, 165);
    EXPECT_EQ(panel.box.h, 165);
    EXPECT_EQ(panel.children[0].box.x - panel.box.x, 20);
    EXPECT_EQ(panel.children[0].box.w, 125);
    const auto& code =
        *std::get<kit::PictureContent>(panel.children[0].element->element_content()).picture;
    EXPECT_EQ(code.ink.to_hex(), "#0f0f0fff");
    // The picture flattens all 625 modules (25×25), with modules[0][0] first.
    ASSERT_EQ(code.cells.size(), 625u);
    EXPECT_TRUE(code.cells[0]);
    EXPECT_FALSE(code.cells[1]);

    struct TileCase {
        float size, radius, icon;
    };
    // Both sizes scale the same way: the radius is 0.28 of the size (30 → 8.4, 56 → 15.68), and
    // the icon is 0.52 of it (30 → 15.6, 56 → 29.12).
    for (TileCase c : {TileCase{30, 8.4f, 15.6f}, TileCase{56, 15.68f, 29.12f}}) {
        auto tile = ui::icon_tile(kit::Icon("icons/monitor-smartphone.svg"), c.size);
        EXPECT_FLOAT_EQ(tile.style().radius->value, c.radius);
        EXPECT_FLOAT_EQ(tile.child_elements()[0].style().width->value, c.icon);
        const auto& g = std::get<kit::LinearGradient>(*tile.style().background);
        EXPECT_EQ(g.angle, 135);
        EXPECT_EQ(g.stops.front().color, kit::rgb(0x8b8cf8));
        EXPECT_EQ(g.stops.back().color, kit::rgb(0x6366f1));
    }
}

TEST(Widgets, CardIsFullWidthAndKeepsWhatTheCallerDoesNotReplace) {
    // The caller's 2 rem padding replaces the card's own padding. The card still fills the 500 px
    // parent and keeps its 14 px radius and 0.045 background alpha.
    auto laid = kt::lay_out(kit::div().w(kit::px(500)).child(ui::card().p(kit::rem(2))), 500, 300);
    EXPECT_EQ(laid.children[0].box.w, 500);
    kit::StyleProps s = laid.children[0].style;
    EXPECT_EQ(s.padding.top, kit::rem(2));
    EXPECT_EQ(s.radius, kit::px(14));
    EXPECT_FLOAT_EQ(bg(s).a, 0.045f);
}

TEST(Widgets, DisabledButtonsLookTheSameAndIgnoreClicks) {
    kit::App cx;
    int clicks = 0;
    auto count = [&](kit::App&) { ++clicks; };
    // With the enabled flag false, the ghost button has no background, muted text, a default
    // cursor and a 1 px border. Its hover style equals its normal style, and a click is refused
    // without running the callback.
    auto ghost = ui::ghost_button("rerun", kit::Icon("rotate-cw"), "Checking…", false, count);
    kit::StyleProps g = style(ghost);
    EXPECT_FALSE(g.background.has_value());
    EXPECT_EQ(g.text_color, kit::rgb(0x7d8296));
    EXPECT_EQ(g.cursor, kit::Cursor::Default);
    EXPECT_EQ(g.border_widths.top, kit::px(1));
    EXPECT_EQ(style(ghost, true), g);
    EXPECT_FALSE(kt::click(ghost, "rerun", cx));

    // Disabled, the danger and normal calls to action resolve to the same style. Neither accepts a
    // click, so the callback count stays at 0.
    auto danger = ui::cta("stop", "circle-stop", "Stop", false, true, count);
    auto normal = ui::cta("stop", "circle-stop", "Stop", false, false, count);
    EXPECT_EQ(style(danger), style(normal));
    EXPECT_FLOAT_EQ(bg(style(danger)).a, 0.12f);
    EXPECT_EQ(style(danger).text_color, kit::rgb(0x7d8296));
    EXPECT_FALSE(kt::click(danger, "stop", cx));
    EXPECT_EQ(clicks, 0);
}

TEST(Widgets, EachInteractiveKindHasItsHoverStyle) {
    kit::App cx;
    struct Case {
        const char* name;
        kit::Element element;
        kit::Hsla background;
        std::optional<kit::Hsla> text;
    };
    // Every enabled kind gets its own hover background and text colour, and all of them get a
    // pointer cursor.
    Case cases[] = {
        {"icon button", ui::icon_button("refresh", "refresh-cw", {}), ui::colors::white_at(0.10f),
         kit::rgb(0xf3f4f8)},
        {"ghost button", ui::ghost_button("connect", kit::Icon("plug"), "Connect", true, {}),
         ui::colors::white_at(0.10f), kit::rgb(0xf3f4f8)},
        {"call to action", ui::cta("start", "play", "Start", true, false, {}), kit::white(),
         kit::hsla(241.2f / 360, 0.4f, 0.12f, 1)},
        {"danger call to action", ui::cta("stop", "circle-stop", "Stop", true, true, {}),
         kit::hsla(0, 0.95f, 0.75f, 1), kit::hsla(0, 0.6f, 0.12f, 1)},
    };
    for (auto& c : cases) {
        kit::StyleProps h = style(c.element, true);
        EXPECT_EQ(bg(h), c.background) << c.name;
        EXPECT_EQ(h.text_color, c.text) << c.name;
        EXPECT_EQ(h.cursor, kit::Cursor::Pointer) << c.name;
    }
    // Not hovered, an enabled call to action has a white background at lightness 0.97.
    EXPECT_EQ(bg(style(ui::cta("s", "play", "Start", true, false, {}))), kit::hsla(0, 0, 0.97f, 1));
    EXPECT_EQ(ui::phone_row_hover().style_props().background,
              kit::Background(ui::colors::white_at(0.04f)));
    EXPECT_EQ(ui::nav_item_hover().style_props().text_color, kit::rgb(0xf3f4f8));
}

TEST(Widgets, SegmentedSelectsByValueAndCallsBackOnEveryClick) {
    kit::App cx;
    std::vector<std::uint32_t> picked;
    auto on_select = [&](std::uint32_t v, kit::App&) { picked.push_back(v); };
    std::vector<std::pair<std::uint32_t, std::string>> fps{
        {30, "30 fps"}, {60, "60 fps"}, {90, "90 fps"}};
    struct Case {
        std::uint32_t selected;
        std::vector<bool> shown_selected;
    };
    // 45 matches no option, so no segment is shown as selected. Segments are found by the id
    // ("fps", index).
    for (const Case& c : {Case{60, {false, true, false}}, Case{45, {false, false, false}}}) {
        auto track = ui::segmented<std::uint32_t>("fps", fps, c.selected, on_select);
        for (std::size_t i = 0; i < fps.size(); ++i) {
            kit::StyleProps s = *kt::style_of(track, kit::ElementId("fps", i));
            EXPECT_EQ(bg(s) == kit::rgb(0x6366f1), c.shown_selected[i]) << i;
            EXPECT_EQ(s.cursor, kit::Cursor::Pointer);
            kit::StyleProps h = *kt::style_of(track, kit::ElementId("fps", i), true);
            EXPECT_EQ(bg(h),
                      c.shown_selected[i] ? kit::rgb(0x6366f1) : ui::colors::white_at(0.06f));
        }
    }
    auto track = ui::segmented<std::uint32_t>("fps", fps, 60, on_select);
    // Each click calls back, even one that picks the value already selected, so 60 is recorded
    // twice. The track itself carries no id.
    EXPECT_TRUE(kt::choose(track, "fps", 1, cx));
    EXPECT_TRUE(kt::choose(track, "fps", 1, cx));
    EXPECT_TRUE(kt::choose(track, "fps", 2, cx));
    EXPECT_EQ(picked, (std::vector<std::uint32_t>{60, 60, 90}));
    EXPECT_FALSE(track.element_id().has_value());
}

TEST(Widgets, SegmentedWrapsInsideItsTrackAndMayBeEmpty) {
    using Size = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
    std::vector<std::pair<Size, std::string>> sizes{{{1280, 720, 200}, "1280×720"},
                                                    {{1920, 1080, 240}, "1920×1080"},
                                                    {{2560, 1440, 320}, "2560×1440"}};
    // Tuple values select by equality: the middle size is the one shown as selected.
    auto track = ui::segmented<Size>("dsize", sizes, Size{1920, 1080, 240}, [](Size, kit::App&) {});
    EXPECT_EQ(bg(*kt::style_of(track, kit::ElementId("dsize", 1))), kit::rgb(0x6366f1));
    // A 150 px track is too narrow for three segments, so they wrap. The track keeps 3 px of
    // padding on every side and a pill radius.
    auto laid = kt::lay_out(kit::div().w(kit::px(150)).child(std::move(track)), 150, 400);
    const auto& t = laid.children[0];
    const auto& first = t.children[0].box;
    const auto& last = t.children[2].box;
    EXPECT_EQ(first.x - t.box.x, 3);
    EXPECT_EQ(first.y - t.box.y, 3);
    EXPECT_GT(last.y, first.y);                                 // wrapped onto another line
    EXPECT_FLOAT_EQ(t.box.y + t.box.h - (last.y + last.h), 3);  // the padding holds below too
    EXPECT_EQ(t.style.radius, kit::px(9999));

    // With no options the track has no children, and its height is 6 px, which is its top and
    // bottom padding.
    auto empty = kt::lay_out(ui::segmented<int>("none", {}, 0, [](int, kit::App&) {}), 300, 100);
    EXPECT_TRUE(empty.children.empty());
    EXPECT_EQ(empty.box.h, 6);
}

TEST(Widgets, TwoSegmentedControlsKeepSeparateIds) {
    std::vector<std::pair<int, std::string>> options{{1, "One"}, {2, "Two"}};
    auto page = kit::div()
                    .child(ui::segmented<int>("size", options, 1, [](int, kit::App&) {}))
                    .child(ui::segmented<int>("fps", options, 1, [](int, kit::App&) {}));
    // Segment ids are scoped by each control's own id. Hovering ("size", 1) therefore leaves
    // ("fps", 1) unhovered, even though both show the same options.
    kit::IdSet hovered{kit::ElementId("size", 1)};
    auto laid = kt::lay_out(page, 400, 200, hovered);
    EXPECT_TRUE(kit::layout::find(laid, kit::ElementId("size", 1))->hovered);
    EXPECT_FALSE(kit::layout::find(laid, kit::ElementId("fps", 1))->hovered);
}

kit::Element widget_gallery() {
    // Fills a 21×21 grid from an arithmetic pattern and overlays the top-left 7×7 with a ring (x
    // or y at 0 or 6) around a solid 3×3 centre.
    std::vector<std::vector<bool>> modules(21, std::vector<bool>(21));
    for (std::size_t y = 0; y < 21; ++y)
        for (std::size_t x = 0; x < 21; ++x)
            modules[y][x] = (x * 7 + y * 3 + x * y) % 5 < 2 ||
                            (x < 7 && y < 7 &&
                             (x % 6 == 0 || y % 6 == 0 || (x > 1 && x < 5 && y > 1 && y < 5)));
    std::vector<std::pair<int, std::string>> fps{
        {30, "30 fps"}, {60, "60 fps"}, {90, "90 fps"}, {120, "120 fps"}};
    // Buttons are shown enabled and disabled, with normal and danger calls to action, so the
    // picture shows each look.
    auto buttons = kit::div()
                       .flex_row()
                       .flex_wrap()
                       .items_center()
                       .gap(kit::rem(0.75))
                       .child(ui::icon_button("refresh", "icons/refresh-cw.svg", {}))
                       .child(ui::icon_button("close", "icons/close.svg", {}))
                       .child(ui::ghost_button("connect", kit::Icon("plug"), "Connect", true, {}))
                       .child(ui::ghost_button("pairing", kit::Icon("link"), "Pairing…", false, {}))
                       .child(ui::cta("start", "play", "Start", true, false, {}))
                       .child(ui::cta("stop", "circle-stop", "Stop", true, true, {}))
                       .child(ui::cta("starting", "play", "Starting…", false, false, {}));
    auto chips =
        kit::div()
            .flex_row()
            .gap(kit::rem(0.5))
            .child(ui::chip(kit::Icon("usb"), "USB", kit::rgb(0x8b8cf8)))
            .child(ui::chip(kit::Icon("radio"), "Live", kit::rgb(0x4ade80)))
            .child(ui::chip(std::nullopt, "unauthorized", kit::rgb(0xfbbf24)))
            .child(ui::chip(kit::Icon("sparkles"), "Tested on this phone", kit::rgb(0xb4b8c8)));
    auto settings =
        ui::card()
            .child(ui::card_title("activity", "Quality"))
            .child(ui::setting_row("Frame rate", "Higher feels smoother if the phone keeps up.",
                                   ui::segmented<int>("fps", fps, 60, [](int, kit::App&) {})))
            .child(ui::setting_row("Keep the phone awake",
                                   "The screen will not lock while connected.",
                                   kit::switch_control("sw-awake", true, {})))
            .child(ui::setting_row("Record to a video file",
                                   "Saved in your Videos folder under Pocketglass.",
                                   kit::switch_control("sw-rec", false, {})));
    auto pairing =
        ui::card()
            .child(ui::card_title("smartphone", "Pair a phone (Android 11 and newer)"))
            .child(kit::div()
                       .flex_row()
                       .flex_wrap()
                       .items_start()
                       .gap(kit::rem(1.5))
                       .child(ui::qr(modules, 5))
                       .child(kit::div()
                                  .flex_col()
                                  .flex_1()
                                  .min_w(kit::px(240))
                                  .gap(kit::rem(0.75))
                                  .child(ui::step(
                                      1, "Open Wireless debugging",
                                      "Settings → Developer options → Wireless debugging."))
                                  .child(ui::step(2, "Tap \"Pair device with QR code\"",
                                                  "The phone's camera opens."))
                                  .child(ui::step(12, "Scan this code",
                                                  "Pocketglass pairs and connects by itself."))));
    // The page scrolls vertically over a gradient background and stacks the header, buttons,
    // chips, settings and pairing card with 1 rem between them.
    return kit::div()
        .size_full()
        .overflow_y_scroll()
        .id("gallery")
        .bg(kit::linear_gradient(160, kit::stop(kit::hsla(0.67f, 0.42f, 0.14f, 1), 0),
                                 kit::stop(kit::hsla(0.68f, 0.30f, 0.07f, 1), 1)))
        .text_color(kit::rgb(0xf3f4f8))
        .child(kit::div()
                   .flex_col()
                   .gap(kit::rem(1))
                   .p(kit::rem(2))
                   .child(kit::div()
                              .flex_row()
                              .items_center()
                              .gap(kit::px(10))
                              .child(ui::icon_tile("icons/monitor-smartphone.svg", 30))
                              .child(kit::div()
                                         .flex_col()
                                         .child(kit::div()
                                                    .text_size(kit::rem(1))
                                                    .font_weight(700)
                                                    .child(kit::text("Pocketglass")))
                                         .child(ui::muted("Version 2.1.0")))
                              .child(ui::icon_tile("gamepad-2", 56)))
                   .child(buttons)
                   .child(chips)
                   .child(ui::secondary("Samsung · Android 14 · 1080×2340"))
                   .child(settings)
                   .child(pairing));
}

TEST(Widgets, GalleryRendersToAPicture) {
    kit::App cx;
    // The theme is applied first, so the picture uses the app's theme.
    theme::apply_theme(cx);
    auto path = kit::testing::output_dir() / "ui-gallery.png";
    auto view =
        std::make_shared<kt::FnView>([](kit::Window&, kit::App&) { return widget_gallery(); });
    // Renders the gallery to ui-gallery.png in the test output directory at 860×900. The size
    // check requires more than a trivial file.
    ASSERT_TRUE(kt::render_png(view, cx, 860, 900, path));
    EXPECT_GT(std::filesystem::file_size(path), 10000u);
}

}  // namespace
