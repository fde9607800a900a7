// Keystroke notation, the action registry and key bindings dispatched from real key events.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "actions.hpp"
#include "app_test_support.hpp"
#include "keystroke.hpp"

namespace {

// Two actions with no fields; KIT_REGISTER_ACTION below makes each buildable from its NAME, which
// RegistryBuildsByName relies on.
struct CloseWindow : kit::SimpleAction<CloseWindow> {
    static constexpr std::string_view NAME = "kit_test::CloseWindow";
};
struct Quit : kit::SimpleAction<Quit> {
    static constexpr std::string_view NAME = "kit_test::Quit";
};
KIT_REGISTER_ACTION(CloseWindow);
KIT_REGISTER_ACTION(Quit);

TEST(Keystroke, ParsesTheNotation) {
    struct Case {
        const char* text;
        kit::Keystroke expected;
        const char* display;
    };
    // "cmd" and "secondary" both parse to Ctrl; in "cmd--" the second dash is the key itself, as
    // is a lone "-"; super displays as Meta and escape as Esc.
    const Case cases[] = {
        {"cmd-w", {.ctrl = true, .key = "w"}, "Ctrl+W"},
        {"secondary-w", {.ctrl = true, .key = "w"}, "Ctrl+W"},
        {"cmd-q", {.ctrl = true, .key = "q"}, "Ctrl+Q"},
        {"ctrl-shift-tab", {.ctrl = true, .shift = true, .key = "tab"}, "Ctrl+Shift+Tab"},
        {"alt-f4", {.alt = true, .key = "f4"}, "Alt+F4"},
        {"cmd--", {.ctrl = true, .key = "-"}, "Ctrl+-"},
        {"shift-super-,", {.shift = true, .super = true, .key = ","}, "Shift+Meta+,"},
        {"escape", {.key = "escape"}, "Esc"},
        {"-", {.key = "-"}, "-"},
    };
    for (const auto& c : cases) {
        auto parsed = kit::keystroke::parse(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.expected) << c.text;
        EXPECT_EQ(parsed->display(), c.display) << c.text;
    }
}

TEST(Keystroke, RejectsWhatItCannotBind) {
    // Rejected: an empty text, a modifier with no key or only modifiers, the unknown modifier
    // "hyper", an uppercase key (Shift must be spelled out), a key of two letters, and f0 and f25.
    for (const char* text : {"", "cmd-", "hyper-w", "cmd-W", "cmd-ww", "f25", "f0", "cmd-shift"}) {
        EXPECT_FALSE(kit::keystroke::parse(text)) << text;
    }
}

TEST(Actions, RegistryBuildsByName) {
    auto built = kit::actions::build("kit_test::Quit");
    ASSERT_TRUE(built);
    EXPECT_EQ(built->name(), "kit_test::Quit");
    // partial_eq compares by action type, so Quit matches and CloseWindow does not.
    EXPECT_TRUE(built->partial_eq(Quit{}));
    EXPECT_FALSE(built->partial_eq(CloseWindow{}));
    EXPECT_TRUE(built->boxed_clone()->partial_eq(*built));
    EXPECT_FALSE(kit::actions::build("kit_test::Missing"));
    // Registering a name a second time fails and leaves the first builder in place.
    EXPECT_FALSE(kit::actions::register_action("kit_test::Quit", &Quit::build));  // taken
}

TEST(Actions, KeymapIsAllOrNothingAndFirstBindingWins) {
    kit::Keymap keymap;
    // "cmd-?w" does not parse, so add fails and keeps none of the list, not even the valid cmd-q
    // before it.
    auto bad = keymap.add(
        {kit::KeyBinding::make("cmd-q", Quit{}), kit::KeyBinding::make("cmd-?w", Quit{})});
    EXPECT_FALSE(bad);
    EXPECT_TRUE(keymap.empty());
    ASSERT_TRUE(keymap.add({kit::KeyBinding::make("cmd-w", CloseWindow{}),
                            kit::KeyBinding::make("secondary-w", Quit{}),
                            kit::KeyBinding::make("cmd-q", Quit{})}));
    // "ctrl-w" parses to the same keystroke as both cmd-w and secondary-w; match returns the
    // earlier binding, CloseWindow.
    auto* match = keymap.match(*kit::keystroke::parse("ctrl-w"));
    ASSERT_TRUE(match);
    EXPECT_EQ(match->name(), CloseWindow::NAME);
    EXPECT_FALSE(keymap.match(*kit::keystroke::parse("w")));
    // keystroke_for gives Quit's first binding, secondary-w, even though cmd-w shadows it, ahead
    // of cmd-q.
    EXPECT_EQ(keymap.keystroke_for(Quit{})->display(), "Ctrl+W");
}

// Key presses in a text input of one window and in a plain second window: bound keys reach their
// handlers wherever the focus is and go no further; others reach the widget.
TEST(Actions, KeyBindingsWorkWhereverTheFocusIs) {
    kit_test::TestApp test;
    auto& app = test.app;
    std::vector<std::string> dispatched;
    ASSERT_TRUE(app.bind_keys({kit::KeyBinding::make("cmd-w", CloseWindow{}),
                               kit::KeyBinding::make("secondary-w", CloseWindow{}),
                               kit::KeyBinding::make("cmd-q", Quit{})}));
    app.on_action<CloseWindow>(
        [&](const CloseWindow& a, kit::App&) { dispatched.emplace_back(a.name()); });
    app.on_action<Quit>([&](const Quit& a, kit::App&) { dispatched.emplace_back(a.name()); });

    QWidget first;
    auto* input = new QLineEdit(&first);
    (new QVBoxLayout(&first))->addWidget(input);
    QWidget second;
    first.show();
    second.show();

    struct Case {
        QWidget* target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<std::string> dispatched;
        QString typed;
    };
    // The typed column checks that a bound key stops at its handler; Ctrl+E is unbound and reaches
    // the input, which types nothing; Ctrl+Shift+W matches no binding because modifiers must agree
    // exactly.
    const Case cases[] = {
        {input, Qt::Key_W, Qt::ControlModifier, {"kit_test::CloseWindow"}, ""},
        {input, Qt::Key_Q, Qt::ControlModifier, {"kit_test::Quit"}, ""},
        {input, Qt::Key_W, Qt::NoModifier, {}, "w"},
        {input, Qt::Key_E, Qt::ControlModifier, {}, ""},
        {&second, Qt::Key_W, Qt::ControlModifier, {"kit_test::CloseWindow"}, ""},
        {&second, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier, {}, ""},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so each expectation sees only that case's key.
        dispatched.clear();
        input->clear();
        QTest::keyClick(c.target, c.key, c.modifiers);
        EXPECT_EQ(dispatched, c.dispatched)
            << QKeySequence(c.key | c.modifiers).toString().toStdString();
        EXPECT_EQ(input->text(), c.typed);
    }
}

TEST(Actions, BoundKeyWithoutHandlerPassesThrough) {
    kit_test::TestApp test;
    // Bound, but no on_action handler is ever set for Quit, so the key goes on to the widget and
    // dispatch reports false.
    ASSERT_TRUE(test.app.bind_keys({kit::KeyBinding::make("w", Quit{})}));
    QLineEdit input;
    input.show();
    QTest::keyClick(&input, Qt::Key_W);
    EXPECT_EQ(input.text(), "w");
    EXPECT_FALSE(test.app.dispatch(Quit{}));
}

}  // namespace
