// Windows offscreen: the kit's gallery picture, clicks and hover by id, scrolling (offsets kept,
// keyed, following the end, bringing elements into view, room for the bar), text inputs kept
// across renders, coalesced frames, the icon cache, and the measurer's budgets in a window Qt does
// not paint.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPointingDevice>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <optional>

#include "app_test_support.hpp"
#include "application.hpp"
#include "components.hpp"
#include "kit_theme.hpp"
#include "testing.hpp"
#include "line_editor.hpp"
#include "paint.hpp"
#include "scoped_env.hpp"
#include "window.hpp"
#include "x11_session.hpp"

namespace {

using kit::testing::FnView;

// Opens the window hidden and not centred, then renders it once, so the caller can read its
// layout, hit-test and click without first running Qt's event loop. Width and height default to
// 400 × 300, the size most tests below work out their coordinates from.
std::shared_ptr<kit::Window> open(kit::App& app, std::shared_ptr<kit::View> view, float w = 400,
                                  float h = 300) {
    kit::testing::ensure_qt();
    auto window = kit::Window::open(
        app, {.width = w, .height = h, .centered = false, .show = false}, std::move(view));
    EXPECT_TRUE(window.has_value());
    (*window)->render_now();
    return *window;
}

// Gives the sample box a fixed 120 × 56 px and sets an 11 px grey caption 4 px below it, so every
// swatch in a row has the same size whatever its own style.
kit::Element swatch(std::string label, kit::Element box) {
    return kit::div()
        .flex_col()
        .gap(kit::px(4))
        .child(std::move(box.w(kit::px(120)).h(kit::px(56))))
        .child(kit::div()
                   .text_size(kit::px(11))
                   .text_color(kit::rgb(0x9aa0ae))
                   .child(kit::text(std::move(label))));
}

// Builds one tree that uses most of the kit at once: text in four weights, wrapping and ellipsis,
// icons, switches, a text input, styled boxes and a scrolled list. The input is passed in from
// outside so that it keeps its state across renders.
kit::Element gallery(const std::shared_ptr<kit::TextInput>& input) {
    auto row = [] { return kit::div().flex_row().flex_wrap().gap(kit::px(16)).items_start(); };
    auto texts = kit::div().flex_col().gap(kit::px(6)).w(kit::px(300));
    // The same line at each weight, so weights can be compared side by side in the saved picture.
    for (int weight : {400, 500, 600, 700})
        texts.child(kit::div().font_weight(weight).child(
            kit::text("Inter " + std::to_string(weight) + " · Pocketglass…")));
    texts.child(
        kit::div()
            .text_size(kit::rem(0.75))
            .text_color(kit::rgb(0xb4b8c8))
            .child(kit::text(
                "A long text wraps at the width of its box instead of running out of it.")));
    texts.child(kit::div().truncate().child(
        kit::text("One line cut with an ellipsis when it is far too long")));
    auto icons =
        kit::div().flex_row().gap(kit::px(10)).items_center().text_color(kit::rgb(0x8b8cf8));
    // The last name is one that no icon is expected to match. The icon test below counts two
    // rasterised icons for three names, one of them unmatched, so an unmatched name shows the
    // gallery's drawing of a missing icon.
    for (const char* name : {"smartphone", "wifi", "usb", "close", "refresh-cw", "no-such-icon"})
        icons.child(kit::icon(name).size(kit::px(20)));
    // An icon's own text colour takes precedence over the row's colour.
    icons.child(kit::icon("circle-check").size(kit::px(20)).text_color(kit::rgb(0x4ade80)));
    // A fixed 200 × 90 box with an id, since the window keeps scroll offsets by id.
    auto scroll = kit::div()
                      .id("scroll")
                      .h(kit::px(90))
                      .w(kit::px(200))
                      .overflow_y_scroll()
                      .p(kit::px(6))
                      .border_1()
                      .border_color(kit::rgba(0xffffff14))
                      .rounded(kit::px(8));
    // Twelve lines in a box 90 px high with 6 px padding on each side.
    for (int i = 0; i < 12; ++i) scroll.child(kit::text("Log line " + std::to_string(i)));
    return kit::div()
        .size_full()
        .p(kit::px(20))
        .flex_col()
        .gap(kit::px(18))
        .bg(kit::linear_gradient(160, kit::stop(kit::hsla(0.67f, 0.42f, 0.14f, 1), 0),
                                 kit::stop(kit::hsla(0.68f, 0.30f, 0.07f, 1), 1)))
        .child(row().child(texts).child(
            kit::div()
                .flex_col()
                .gap(kit::px(12))
                .child(icons)
                .child(kit::div()
                           .flex_row()
                           .gap(kit::px(10))
                           .items_center()
                           .child(kit::switch_control("sw-on", true, {}))
                           .child(kit::switch_control("sw-off", false, {}))
                           .child(kit::div().w(kit::px(180)).child(kit::text_input(input))))))
        .child(row()
                   .child(swatch("solid, radius 8",
                                 kit::div().bg(kit::rgb(0x2b2c5a)).rounded(kit::px(8))))
                   .child(swatch("gradient 135°",
                                 kit::div()
                                     .rounded(kit::px(14))
                                     .bg(kit::linear_gradient(135, kit::stop(kit::rgb(0x8b8cf8), 0),
                                                              kit::stop(kit::rgb(0x6366f1), 1)))))
                   .child(swatch("border 1, alpha", kit::div()
                                                        .rounded(kit::px(14))
                                                        .border_1()
                                                        .border_color(kit::rgba(0xffffff14))
                                                        .bg(kit::rgba(0xffffff0b))))
                   .child(swatch("right border only", kit::div()
                                                          .border_r(kit::px(3))
                                                          .border_color(kit::rgb(0xf87171))
                                                          .bg(kit::rgba(0xffffff0b))))
                   .child(swatch("pill", kit::div()
                                             .rounded_full()
                                             .bg(kit::rgb(0x4ade80).scaled_alpha(0.14f))
                                             .flex()
                                             .items_center()
                                             .justify_center()
                                             .text_color(kit::rgb(0x4ade80))
                                             .font_weight(500)
                                             .child(kit::text("Live")))))
        .child(scroll);
}

// Dark mode is set before rendering, so the picture uses the dark theme's colours.
TEST(Window, GalleryRendersToAPicture) {
    kit::App app;
    kit::change_theme_mode(kit::ThemeMode::Dark, app);
    auto input = kit::TextInput::create("192.168.1.42:37123");
    auto path = kit::testing::output_dir() / "kit-gallery.png";
    // The old picture is removed first, so a picture left by an earlier run cannot pass the size
    // check.
    std::filesystem::remove(path);
    auto view =
        std::make_shared<FnView>([input](kit::Window&, kit::App&) { return gallery(input); });
    // Renders offscreen at 760 × 420 straight to the file, without opening a window.
    ASSERT_TRUE(kit::testing::render_png(view, app, 760, 420, path));
    // The size check only shows that something more than an empty image was written; what the
    // picture shows is left to a person looking at it.
    EXPECT_GT(std::filesystem::file_size(path), 5000u);
}

// Box "a" covers x 0 to 100 and box "b" covers x 100 to 200. Each is 50 px high, in a row at the
// top of the window.
TEST(Window, ClickNeedsPressAndReleaseOnTheSameElement) {
    kit::App app;
    int a = 0, b = 0;
    auto view = std::make_shared<FnView>([&](kit::Window&, kit::App&) {
        return kit::div()
            .size_full()
            .flex_row()
            .child(kit::div()
                       .id("a")
                       .w(kit::px(100))
                       .h(kit::px(50))
                       .cursor_pointer()
                       .on_click([&](kit::App&) { ++a; })
                       .hover(kit::style().bg(kit::rgba(0xffffff1a))))
            .child(kit::div().id("b").w(kit::px(100)).h(kit::px(50)).on_click([&](kit::App&) {
                ++b;
            }));
    });
    auto w = open(app, view);
    struct Case {
        float press_x, release_x;
        int a, b;
    };
    // The expected counts add up from case to case. Press and release in "a" counts one for a.
    // Press in "a" and release in "b" counts nothing. Press and release in "b" counts one for b.
    // Press in "b" and release at x 350, outside both boxes, counts nothing. So a = 1 and b = 1 at
    // the end.
    for (Case c :
         {Case{10, 20, 1, 0}, Case{10, 150, 1, 0}, Case{150, 160, 1, 1}, Case{150, 350, 1, 1}}) {
        w->pointer_press(c.press_x, 10);
        w->pointer_release(c.release_x, 10);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
    }
    // After a move, the window's hovered ids, its cursor (set by cursor_pointer) and the laid-out
    // node's flag all report the hover together.
    w->pointer_move(10, 10);
    EXPECT_TRUE(w->hovered().contains("a"));
    EXPECT_EQ(w->cursor(), kit::Cursor::Pointer);
    EXPECT_TRUE(kit::layout::find(*w->laid_out(), "a")->hovered);
    // Moving onto "b", which sets no cursor, ends the hover on "a" and brings back the default
    // cursor.
    w->pointer_move(150, 10);
    EXPECT_FALSE(w->hovered().contains("a"));
    EXPECT_EQ(w->cursor(), kit::Cursor::Default);
}

// A hover lasts while the pointer is over its element: leaving the window ends it in the frame
// shown, and entering it (the window growing or shown again under a still pointer) starts it at
// once. Driven by the events Qt sends the window.
TEST(Window, AHoverEndsWhenThePointerLeavesAndStartsWhenItEnters) {
    kit::App app;
    kit::testing::ensure_qt();
    auto view = std::make_shared<FnView>([](kit::Window&, kit::App&) {
        return kit::div()
            .size_full()
            .bg(kit::rgb(0x101010))
            .child(kit::div()
                       .id("start")
                       .w(kit::px(100))
                       .h(kit::px(40))
                       .bg(kit::rgb(0xf7f7f7))
                       .hover(kit::style().bg(kit::rgb(0xffffff))));
    });
    // Opened hidden but with a title, so its Qt widget can be found among the top-level widgets
    // and sent events directly.
    auto w = kit::Window::open(
        app, {.width = 400, .height = 300, .centered = false, .title = "hover", .show = false},
        view);
    ASSERT_TRUE(w.has_value());
    (*w)->render_now();
    QWidget* surface = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowTitle() == "hover") surface = top;
    ASSERT_NE(surface, nullptr);
    // Saves the current frame and reads the point (50, 20). That point lies inside the 100 × 40
    // box "start", so it shows the plain colour or the hover colour. Alpha is masked off so the
    // value compares with a 0xRRGGBB constant.
    auto start_colour = [&] {
        auto path = kit::testing::output_dir() / "kit-hover.png";
        EXPECT_TRUE((*w)->save_png(path));
        return QImage(QString::fromStdString(path.string())).pixelColor(50, 20).rgb() & 0xffffff;
    };
    struct Case {
        const char* what;
        std::function<void()> event;
        QRgb colour;
    };
    // The cases run in order, each starting from the state the one before left: the hover begins,
    // a leave ends it, then an enter at the same point starts it again.
    const Case cases[] = {
        {"onto Start", [&] { (*w)->pointer_move(50, 20); }, 0xffffff},
        {"out of the window",
         [&] {
             // A bare Leave event stands in for the pointer leaving the window. The window must
             // end the hover from this event alone, with no move reported.
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(surface, &leave);
         },
         0xf7f7f7},
        {"into the window over Start",
         [&] {
             // A device of its own: Qt's primary one would outlive the tests' application.
             QPointingDevice mouse;
             // The enter event puts its local, scene and global positions all at (50, 20), over
             // "start", so the hover must begin with no pointer move.
             QEnterEvent enter(QPointF(50, 20), QPointF(50, 20), QPointF(50, 20), &mouse);
             QApplication::sendEvent(surface, &enter);
         },
         0xffffff},
    };
    for (const Case& c : cases) {
        c.event();
        EXPECT_EQ(start_colour(), c.colour) << c.what;
    }
}

// The view reads `on` anew on each render, and the callback reports the new value and stores it.
// Each click is followed by a render so the next click toggles the updated switch: first to on,
// then back to off.
TEST(Window, SwitchClicksReportTheNewPosition) {
    kit::App app;
    std::vector<bool> changes;
    bool on = false;
    auto view = std::make_shared<FnView>([&](kit::Window&, kit::App&) {
        return kit::div().child(kit::switch_control("sw", on, [&](bool v, kit::App&) {
            changes.push_back(v);
            on = v;
        }));
    });
    auto w = open(app, view);
    for (int i = 0; i < 2; ++i) {
        w->pointer_press(5, 5);
        w->pointer_release(5, 5);
        w->render_now();
    }
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

// The 400 × 300 comes from open's defaults. A window that has been closed reports a size of 0 × 0.
TEST(Window, SizeFollowsResizesAndIsNothingOnceClosed) {
    kit::App app;
    auto w =
        open(app, std::make_shared<FnView>([](kit::Window&, kit::App&) { return kit::div(); }));
    using Size = std::pair<float, float>;
    EXPECT_EQ(Size(w->width(), w->height()), Size(400, 300));
    w->resize(640, 480);
    EXPECT_EQ(Size(w->width(), w->height()), Size(640, 480));
    w->close();
    EXPECT_EQ(Size(w->width(), w->height()), Size(0, 0));
}

// The list is 100 px high and holds 10 rows of 30 px, so 300 px of content and at most 200 px of
// offset. The offset is kept by id across renders.
TEST(Window, ScrollOffsetsSurviveRerendersAndClamp) {
    kit::App app;
    auto view = std::make_shared<FnView>([](kit::Window&, kit::App&) {
        auto list = kit::div().id("list").h(kit::px(100)).overflow_y_scroll();
        for (int i = 0; i < 10; ++i) list.child(kit::div().h(kit::px(30)));
        return kit::div().child(std::move(list));
    });
    auto w = open(app, view);
    struct Case {
        float dy, offset;
    };
    // A negative dy scrolls down. Steps: -50 gives 50; -500 is clamped to 200; +30 gives 170;
    // +1000 is clamped to 0.
    for (Case c : {Case{-50, 50}, Case{-500, 200}, Case{30, 170}, Case{1000, 0}}) {
        w->wheel(20, 20, c.dy);
        w->render_now();
        EXPECT_EQ(kit::layout::find(*w->laid_out(), "list")->scroll_y, c.offset);
    }
    // Dragging the thumb scrolls in proportion.
    w->pointer_press(395, 5);
    // x 395 lies in the last pixels of the 400 px window, where the list's bar is. Dragging the
    // thumb 100 px down a 100 px track scrolls by about content over track times the drag, so the
    // offset must be more than the 100 px dragged.
    w->pointer_move(395, 105);
    w->pointer_release(395, 105);
    EXPECT_GT(kit::layout::find(*w->laid_out(), "list")->scroll_y, 100);
}

TEST(Window, TextInputsKeepTheirTextAndEditorAcrossRenders) {
    kit::App app;
    // The string given to create becomes the editor's placeholder, not its text.
    auto input = kit::TextInput::create("123456");
    // Text set before any editor exists must be kept and handed to the editor when one is made.
    input->set_text("before");
    EXPECT_EQ(input->text(), "before");
    auto view = std::make_shared<FnView>([input](kit::Window&, kit::App&) {
        return kit::div().p(kit::px(10)).child(kit::text_input(input));
    });
    auto w = open(app, view);
    ASSERT_NE(input->editor(), nullptr);
    // Kept as a raw pointer so it can be compared after the next renders, which must reuse the
    // same editor.
    auto* edit = input->editor()->edit.data();
    EXPECT_EQ(edit->placeholderText().toStdString(), "123456");
    EXPECT_EQ(edit->text().toStdString(), "before");
    edit->setText("typed");
    w->render_now();
    // Two renders, so a second render that builds the tree again still leaves the typed text and
    // the editor in place.
    w->render_now();
    EXPECT_EQ(input->editor()->edit.data(), edit);
    EXPECT_EQ(input->text(), "typed");
    w->close();
    // Lets any teardown posted by close run before the text is read again. The input must still
    // hold the last typed text after its editor is gone.
    QCoreApplication::processEvents();
    EXPECT_EQ(input->text(), "typed");
}

// The editor sets its text like the painted text of its element, in the theme's input colours.
TEST(Window, TextInputsTakeTheirElementsTextStyleAndTheThemesColours) {
    // Dark mode is set so the lightness checks at the end compare the dark theme's tokens.
    kit::App app;
    kit::change_theme_mode(kit::ThemeMode::Dark, app);
    const kit::ThemeTokens& tokens = kit::theme(app).tokens;
    struct Case {
        const char* name;
        std::function<kit::Element(kit::Element)> restyle;
        float px;
        int weight;
    };
    const Case cases[] = {
        {"as the kit makes it", [](kit::Element e) { return e; }, 0.875f * 14, 400},
        {"a size of its own",
         [](kit::Element e) { return e.text_size(kit::px(18)).font_weight(500); }, 18, 500},
    };
    for (const auto& c : cases) {
        auto input = kit::TextInput::create("123456");
        auto view = std::make_shared<FnView>([&](kit::Window&, kit::App&) {
            return kit::div().text_size(kit::px(30)).child(c.restyle(kit::text_input(input)));
        });
        // Each case opens its own window with a new input, so the editors of the two cases are
        // separate.
        auto w = open(app, view);  // 1 rem = 14 px
        ASSERT_NE(input->editor(), nullptr) << c.name;
        const QLineEdit& edit = *input->editor()->edit;
        EXPECT_EQ(edit.font().family().toStdString(), "Inter") << c.name;
        // Qt's point size is the pixel size × 0.75: 12.25 px gives 9.1875 pt, and 18 px gives 13.5
        // pt.
        EXPECT_DOUBLE_EQ(edit.font().pointSizeF(), c.px * 0.75) << c.name;
        EXPECT_EQ(edit.font().weight(), c.weight) << c.name;
        EXPECT_EQ(edit.palette().color(QPalette::PlaceholderText),
                  kit::qcolor(tokens.input_placeholder))
            << c.name;
        EXPECT_EQ(edit.palette().color(QPalette::Text), kit::qcolor(tokens.input_text)) << c.name;
    }
    // A placeholder reads dimmer than any muted text, yet stands out from the background.
    const kit::ThemeColors& colors = kit::theme(app).colors;
    // These are lightness comparisons. In the dark theme a placeholder falls between the
    // background and the muted foreground.
    EXPECT_LT(tokens.input_placeholder.l, colors.muted_foreground.l);
    EXPECT_GT(tokens.input_placeholder.l, colors.background.l);
}

TEST(Window, NotifyCoalescesAndIsHarmlessWithoutAWindow) {
    kit::App app;
    int renders = 0;
    auto view = std::make_shared<FnView>([&](kit::Window&, kit::App&) {
        ++renders;
        return kit::div();
    });
    // Notifying a view that has no window yet must not fail.
    view->notify();  // no window yet
    auto w = open(app, view);
    int before = renders;
    view->notify();
    view->notify();
    // Two notifies and a refresh of every window, all before the event loop runs, add up to a
    // single render.
    app.refresh_windows();
    QCoreApplication::processEvents();
    EXPECT_EQ(renders, before + 1);
    w->close();
    QCoreApplication::processEvents();
    // Once the close has been processed, the view no longer points to its window, and a later
    // notify must be harmless.
    EXPECT_EQ(view->window(), nullptr);
    view->notify();
}

// Views may re-render on a timer; a frame that shows what the last one showed lays out and paints
// nothing, but its click handlers, which may hold newer state, are the ones that run.
TEST(Window, ARenderThatChangesNothingLaysOutNothingAndTakesTheNewHandlers) {
    kit::App app;
    int renders = 0, clicked_by = 0;
    std::string label = "Log";
    auto view = std::make_shared<FnView>([&](kit::Window&, kit::App&) {
        // Each render captures its own number in its click handler, so a click shows which
        // render's handler ran.
        int render = ++renders;
        return kit::div()
            .size_full()
            .flex_col()
            .child(kit::div()
                       .id("button")
                       .h(kit::px(40))
                       .on_click([&clicked_by, render](kit::App&) { clicked_by = render; })
                       .child(kit::text(label)))
            .child(kit::switch_control("switch", true, {}));
    });
    auto w = open(app, view);
    auto frame = [&] {
        view->notify();
        QCoreApplication::processEvents();
    };
    std::size_t laid = w->layouts();
    for (int i = 0; i < 3; ++i) frame();
    // One render from open and three from the frames make 4. The tree is the same each time, so no
    // new layout is made.
    EXPECT_EQ(renders, 4);
    EXPECT_EQ(w->layouts(), laid);
    ASSERT_TRUE(kit::testing::click_shown(*w, "button"));
    // The layout is the one made by render 1, yet the handler of render 4 is the one that runs.
    EXPECT_EQ(clicked_by, 4) << "the handler of the newest render";

    // A longer label changes the tree, so this frame must lay out again and show the new text.
    label = "Log of the session";
    frame();
    EXPECT_GT(w->layouts(), laid);
    EXPECT_EQ(kit::testing::texts(*w->laid_out()->element),
              std::vector<std::string>{"Log of the session"});
}

// Every request for a frame renders the view anew, whoever makes it: a view that asks has changed.
TEST(Window, EveryRequestForAFrameRendersTheView) {
    kit::App app;
    std::string label = "first";
    auto view = std::make_shared<FnView>(
        [&](kit::Window&, kit::App&) { return kit::div().child(kit::text(label)); });
    auto w = open(app, view);
    // Four sources of a frame request, from the view, its window, the app and a direct render.
    // Each must give exactly one new render.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"the view asks", [&] { view->notify(); }},
        {"its window asks", [&] { w->notify(); }},
        {"the app refreshes its windows", [&] { app.refresh_windows(); }},
        {"a render now", [&] { w->render_now(); }},
    };
    for (const auto& [what, ask] : cases) {
        SCOPED_TRACE(what);
        // The case's own name becomes the label, so the laid-out text proves that this request's
        // render was also laid out.
        label = what;
        std::size_t before = w->renders();
        ask();
        QCoreApplication::processEvents();
        EXPECT_EQ(w->renders(), before + 1);
        EXPECT_EQ(kit::testing::texts(*w->laid_out()->element), std::vector<std::string>{what});
    }
}

// A test per way of not being painted: each lays out many frames, which takes the sanitizer
// build most of a minute alone.
class NotPainted : public ::testing::TestWithParam<bool> {
public:
    // Names the two instances by their parameter, so the reported test names are "Minimised" and
    // "Hidden".
    static std::string name(const ::testing::TestParamInfo<bool>& info) {
        return info.param ? "Minimised" : "Hidden";
    }
};

// Qt paints no hidden or minimised window, yet it lays out every frame asked of it (a log that
// grows while the window is minimised): what it measures stays within the measurer's budgets.
TEST_P(NotPainted, AWindowKeepsItsTextsWithinTheBudgets) {
    // Minimising needs a window manager on a private X display. The hidden case uses the platform
    // that ScopedQtPlatform's default constructor sets up.
    const bool minimised = GetParam();
    std::optional<X11Session> session;
    std::optional<ScopedQtPlatform> platform;
    if (minimised) {
        auto started = X11Session::start({.window_manager = true});
        ASSERT_TRUE(started) << started.error();
        session.emplace(std::move(*started));
        platform.emplace(session->display());
    } else {
        platform.emplace();
    }
    kit_test::TestApp test;
    int frame = 0;
    auto view = std::make_shared<FnView>([&](kit::Window&, kit::App&) {
        std::string words;  // each frame's new
        // Each frame has 2000 words that no other frame uses (frame × 2000 + i), so the measure
        // caches keep getting new entries and must let old ones go to stay within their budgets.
        for (int i = 0; i < 2000; ++i) words += "w" + std::to_string(frame * 2000 + i) + " ";
        return kit::div().size_full().child(kit::text(std::move(words)));
    });
    auto w = kit::Window::open(test.app,
                               {.centered = false, .title = "unpainted", .show = minimised}, view);
    ASSERT_TRUE(w) << w.error();
    if (minimised) {
        QWidget* surface = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowTitle() == "unpainted") surface = top;
        // The window must first be exposed, and then no longer exposed, so the frames below are
        // laid out while Qt paints nothing.
        ASSERT_TRUE(surface && QTest::qWaitForWindowExposed(surface));
        surface->showMinimized();
        ASSERT_TRUE(kit_test::process_until([&] { return !surface->windowHandle()->isExposed(); }));
    }
    for (frame = 0; frame < 60; ++frame) {
        std::size_t renders = (*w)->renders();
        (*w)->notify();
        // Waits for each frame's render before asking for the next one, so none of the 60 frames
        // is coalesced into another.
        ASSERT_TRUE(kit_test::process_until([&] { return (*w)->renders() > renders; }));
    }
    for (const kit::CacheUse& use : kit::drawing(test.app)->painter.cache_use()) {
        // What a cache uses plus what it holds must stay within its budget for every cache the
        // painter reports.
        EXPECT_LE(use.cost + use.held, use.budget) << use.name;
        if (use.name == "measured words" || use.name == "measured texts") {
            // For the two measure caches, a let_go count above zero shows that the frames reached
            // the budget and entries were let go.
            EXPECT_GT(use.let_go, 0u) << use.name << ": the frames did not fill it";
        }
    }
    (*w)->close();
}

INSTANTIATE_TEST_SUITE_P(Window, NotPainted, ::testing::Bool(), NotPainted::name);

// Two icons have names that resolve. The third name matches no icon, so the first frame rasterises
// two icons.
TEST(Window, SecondFrameBuildsNoIconAgain) {
    kit::App app;
    auto view = std::make_shared<FnView>([](kit::Window&, kit::App&) {
        return kit::div()
            .flex_row()
            .child(kit::icon("wifi"))
            .child(kit::icon("usb").text_color(kit::rgb(0x4ade80)))
            .child(kit::icon("missing-icon-name"));
    });
    auto w = open(app, view);
    auto path = kit::testing::output_dir() / "kit-icons.png";
    ASSERT_TRUE(w->save_png(path));
    std::size_t first = w->icon_renders();
    EXPECT_EQ(first, 2u);
    // Saving a second frame of the same tree must take the icons from the cache, so the count
    // stays the same.
    ASSERT_TRUE(w->save_png(path));
    EXPECT_EQ(w->icon_renders(), first);
}

// What a window's warm-up prepares (at a later turn of the UI thread) is kept for every window and
// canvas of its App: a first frame of the prepared tree rasterises no icon, and it draws what a
// process that prepared nothing draws, pixel for pixel.
TEST(Window, AWarmUpPreparesTheFirstFrameOfATreeItWillShow) {
    // Builds a new but equal tree on each call, so the warm-up, the warm canvas and the cold
    // canvas each get their own copy of the same content.
    auto next = [] {
        auto tile = [](const char* name, std::uint32_t ink) {
            return kit::div()
                .flex_row()
                .gap(kit::px(6))
                .p(kit::px(8))
                .rounded(kit::px(10))
                .border_1()
                .border_color(kit::rgb(0x3b4252))
                .bg(kit::rgb(0x1e2230))
                .child(kit::icon(name).size(kit::px(18)).text_color(kit::rgb(ink)))
                .child(kit::text(std::string("Pair a phone over ") + name));
        };
        return kit::div()
            .flex_col()
            .gap(kit::px(8))
            .p(kit::px(12))
            .bg(kit::linear_gradient(160, kit::stop(kit::rgb(0x202840), 0),
                                     kit::stop(kit::rgb(0x101218), 1)))
            .child(tile("wifi", 0x4ade80))
            .child(tile("usb", 0xf0f0f0))
            .child(kit::text("Kerning: AVATAR Type Wave, 1 234 567 ffi").text_size(kit::px(15)));
    };
    kit::App app;
    auto w = open(
        app, std::make_shared<FnView>([](kit::Window&, kit::App&) { return kit::text("Mirror"); }));
    bool prepared = false;
    // The warm-up runs at a later turn of the UI thread. Its callback sets the flag that the loop
    // below waits for.
    w->warm_up({next()}, [&] { prepared = true; });
    ASSERT_TRUE(kit_test::process_until([&] { return prepared; }));
    EXPECT_EQ(w->prepared_trees(), 1u);
    std::size_t icons = w->icon_renders();
    // A canvas of the same App draws the prepared tree without rasterising any more icons on the
    // window.
    kit::testing::Canvas warm(app, 400, 300);
    warm.frame(next());
    EXPECT_EQ(w->icon_renders(), icons);

    // A new App shares nothing with the first, so its canvas draws the same tree from scratch,
    // rasterising both icons.
    kit::App fresh;  // nothing measured or drawn yet
    kit::testing::Canvas cold(fresh, 400, 300);
    cold.frame(next());
    EXPECT_EQ(cold.icon_renders(), 2u);
    // Counts every one of the 400 × 300 pixels that differs in any channel. Preparing ahead must
    // not change a single pixel.
    int differ = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            kit::Rgba a = warm.pixel(x, y), b = cold.pixel(x, y);
            differ += a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
        }
    EXPECT_EQ(differ, 0);
}

TEST(Window, RootViewSetsTheRemSizeAndAttachesTheInnerView) {
    kit::App app;
    // Set before the window opens, so the root takes a 14 px rem from its first frame.
    kit::theme(app).font_size = 14;
    auto inner = std::make_shared<FnView>([](kit::Window&, kit::App&) {
        return kit::div().child(kit::div().id("box").w(kit::rem(2)).h(kit::rem(1)));
    });
    auto root = std::make_shared<kit::Root>(inner);
    auto w = open(app, root);
    EXPECT_EQ(w->rem_size(), 14);
    EXPECT_EQ(inner->window(), w.get());
    const kit::LayoutNode* box = kit::layout::find(*w->laid_out(), "box");
    // 2 rem × 14 px gives 28 px of width, and 1 rem gives 14 px of height.
    EXPECT_EQ(box->box.w, 28);
    EXPECT_EQ(box->box.h, 14);
    // A root with no dialog or notification shown reports neither layer.
    EXPECT_FALSE(kit::Root::dialog_layer(*w, app).has_value());
    EXPECT_FALSE(kit::Root::notification_layer(*w, app).has_value());
}

// The system's frame holds the title bar: no band over the content takes clicks at its top.
TEST(Window, ClicksAtTheTopReachTheContent) {
    kit::App app;
    int clicks = 0;
    auto view = std::make_shared<FnView>([&](kit::Window&, kit::App&) {
        auto root = kit::div().size_full().relative().child(
            kit::div().id("top").h(kit::px(30)).on_click([&](kit::App&) { ++clicks; }));
        // Only where the kit returns a title bar is it placed over the top of the content. The
        // clicks below must reach "top" either way.
        if (auto bar = kit::title_bar())
            root.child(kit::div()
                           .absolute()
                           .top(kit::px(0))
                           .left(kit::px(0))
                           .right(kit::px(0))
                           .child(std::move(*bar)));
        return root;
    });
    auto w = open(app, view);
    // All three heights fall within the 30 px "top" box, so each click must land on it.
    for (float y : {2.0f, 12.0f, 24.0f}) {
        w->pointer_press(10, y);
        w->pointer_release(10, y);
    }
    EXPECT_EQ(clicks, 3);
}

// A scroll container's offset belongs to its key: another key starts at the top, the same one
// keeps its place across renders.
TEST(Window, AScrollContainerWithANewKeyStartsAtItsTop) {
    kit::App app;
    std::string key = "a";
    auto view = std::make_shared<FnView>([&](kit::Window&, kit::App&) {
        auto list = kit::div().id("list").h(kit::px(100)).overflow_y_scroll().scroll_key(key);
        for (int i = 0; i < 10; ++i) list.child(kit::div().h(kit::px(30)));
        return kit::div().child(std::move(list));
    });
    auto w = open(app, view);
    auto offset = [&] { return kit::layout::find(*w->laid_out(), "list")->scroll_y; };
    struct Case {
        const char* key;
        float wheel, offset;
    };
    // Each case renders with its key, then turns the wheel. Key "a" scrolled by 80 stays at 80
    // across a render. Key "b" starts at 0 and scrolls to 40. Back on "a" the list starts at 0
    // again, so the offset from "a" was not kept once "b" took the list.
    for (Case c : {Case{"a", -80, 80}, Case{"a", 0, 80}, Case{"b", 0, 0}, Case{"b", -40, 40},
                   Case{"a", 0, 0}}) {
        key = c.key;
        w->render_now();
        if (c.wheel != 0) w->wheel(20, 20, c.wheel);
        EXPECT_EQ(offset(), c.offset) << c.key;
    }
}

// A follower opens at its end and stays there as content arrives; scrolled up it stays put until
// scrolled back to the end; gone and back, it opens at its end again.
TEST(Window, AFollowerShowsItsNewestContentUnlessScrolledUp) {
    kit::App app;
    int lines = 10;
    bool shown = true;
    auto view = std::make_shared<FnView>([&](kit::Window&, kit::App&) {
        // Ten rows of 20 px in at most 100 px give a first offset of 100, its end.
        auto log = kit::div().id("log").max_h(kit::px(100)).overflow_y_scroll().follow_end();
        for (int i = 0; i < lines; ++i) log.child(kit::div().h(kit::px(20)));
        return shown ? kit::div().child(std::move(log)) : kit::div();
    });
    auto w = open(app, view);
    auto log = [&] { return kit::layout::find(*w->laid_out(), "log"); };
    auto at_end = [&] { return log()->scroll_y == log()->scroll_max; };
    EXPECT_EQ(log()->scroll_y, 100);
    lines = 12;
    w->render_now();
    // Twelve rows make 240 px, so the end is at 140, and the follower moves there.
    EXPECT_EQ(log()->scroll_y, 140);
    // Turning up by 60 from 140 leaves 80, which must hold while rows arrive.
    w->wheel(20, 20, 60);  // up
    lines = 15;
    w->render_now();
    EXPECT_EQ(log()->scroll_y, 80) << "scrolled up, it stays where the user left it";
    w->wheel(20, 20, -1000);
    lines = 16;
    w->render_now();
    EXPECT_TRUE(at_end()) << "back at the end, it follows again";
    // Scrolled up, then taken out of the tree for one render: when it returns, it opens at its end
    // and does not go back to where it was left.
    w->wheel(20, 20, 50);
    shown = false;
    w->render_now();
    shown = true;
    w->render_now();
    EXPECT_TRUE(at_end()) << "shown again, it opens at its end";
}

// Each new stamp scrolls the containers around its element, nested ones too, just far enough to
// show it; a stamp already shown moves nothing.
TEST(Window, ANewStampBringsItsElementIntoView) {
    kit::App app;
    std::uint64_t stamp = 1;
    float note_at = 0;  // where the note sits in the inner list
    auto view = std::make_shared<FnView>([&](kit::Window&, kit::App&) {
        // A 100 × 100 inner list sits inside an outer column 300 px high, with 400 px above it and
        // 600 px below, so both levels must scroll to show the note.
        auto inner = kit::div().id("inner").w(kit::px(100)).h(kit::px(100)).overflow_y_scroll();
        inner.child(kit::div().h(kit::px(note_at)))
            .child(kit::div().id("note").h(kit::px(20)).reveal(stamp))
            .child(kit::div().h(kit::px(300)));
        return kit::div().size_full().child(kit::div()
                                                .id("outer")
                                                .size_full()
                                                .overflow_y_scroll()
                                                .child(kit::div().h(kit::px(400)))
                                                .child(std::move(inner))
                                                .child(kit::div().h(kit::px(600))));
    });
    // With note_at 0, the note sits 400 px into the outer column, below the 300 px window, so only
    // a scroll brought by its first stamp shows it.
    auto w = open(app, view);  // 400 × 300
    auto box = [&](const char* id) { return kit::layout::find(*w->laid_out(), id)->box; };
    auto in_window = [&] { return box("note").y >= 0 && box("note").y + box("note").h <= 300; };
    auto in_inner = [&] {
        return box("note").y >= box("inner").y && box("note").y + 20 <= box("inner").y + 100;
    };
    EXPECT_TRUE(in_window()) << "the first frame shows the note";
    EXPECT_TRUE(in_inner());
    // x 300 lies outside the 100 px wide inner list, so this wheel scrolls only the outer column.
    w->wheel(300, 150, -700);
    EXPECT_FALSE(in_window());
    w->render_now();
    EXPECT_FALSE(in_window()) << "a stamp already shown moves nothing";
    struct Case {
        float note_at;
        float wheel;  // turned over the outer column first: up (> 0) or down (< 0)
    };
    // The note is brought into view after the outer column has been scrolled to its top, or to its
    // end, and also when the note sits deep in the inner list (at 250 or 150 of its 100 px view),
    // which needs the inner list to scroll as well.
    for (Case c : {Case{0, 1000}, Case{250, -1000}, Case{150, 0}}) {
        note_at = c.note_at;
        w->render_now();
        if (c.wheel != 0) w->wheel(300, 5, c.wheel);
        // Only a new stamp brings the note into view. A render with a stamp already shown leaves
        // the offsets where they are.
        ++stamp;
        w->render_now();
        EXPECT_TRUE(in_window()) << c.note_at;
        EXPECT_TRUE(in_inner()) << c.note_at;
    }
}

// An overflowing scroll container keeps the bar's width at its right free of content.
TEST(Window, TheScrollBarCoversNoContent) {
    kit::App app;
    int rows = 3;
    auto view = std::make_shared<FnView>([&](kit::Window&, kit::App&) {
        auto list =
            kit::div().id("list").flex_col().h(kit::px(100)).overflow_y_scroll().p(kit::px(4));
        for (int i = 0; i < rows; ++i)
            list.child(kit::div()
                           .id(kit::ElementId("row", static_cast<std::size_t>(i)))
                           .h(kit::px(30))
                           .flex_shrink_0());
        // The list is 200 px wide with 4 px padding, so rows have 192 px when no room is kept for
        // the bar.
        return kit::div().w(kit::px(200)).child(std::move(list));
    });
    auto w = open(app, view);
    // Three rows make 90 px, plus 8 px of padding, which fits in 100 px: no bar, and no room kept
    // for one.
    EXPECT_EQ(kit::layout::find(*w->laid_out(), kit::ElementId("row", 0))->box.w, 192)
        << "no bar, no room kept";
    // Five rows make 158 px with padding, more than 100 px, so the bar appears.
    rows = 5;
    w->render_now();
    const kit::LayoutNode* list = kit::layout::find(*w->laid_out(), "list");
    // The bar's track sets the right edge that no row may pass.
    auto bar = kit::scrollbar_geometry(*list);
    ASSERT_TRUE(bar);
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& row = kit::layout::find(*w->laid_out(), kit::ElementId("row", i))->box;
        EXPECT_LE(row.x + row.w, bar->track.x) << i;
    }
    rows = 3;  // the last frame had the bar: this one is laid out with its room first, then without
    w->render_now();
    // Back at three rows, the rows take the full 192 px again.
    EXPECT_EQ(kit::layout::find(*w->laid_out(), kit::ElementId("row", 0))->box.w, 192)
        << "the bar gone, its room too";
}

}  // namespace
