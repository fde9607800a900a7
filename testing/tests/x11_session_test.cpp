// The private X display helper: each kind of session is reachable and ready, and gone after.
#include "x11_session.hpp"

#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool) clash with gtest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

bool reachable(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

// A mark on the root window tells our server apart from a later one on the same display number,
// which a test running beside this one may start as soon as ours has ended.
constexpr const char* mark_name = "POCKETGLASS_TEST_MARK";

void set_mark(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.c_str());
    ASSERT_NE(display, nullptr);
    Atom mark = XInternAtom(display, mark_name, False);
    unsigned char value = 1;
    XChangeProperty(display, DefaultRootWindow(display), mark, XA_CARDINAL, 8, PropModeReplace, &value, 1);
    XCloseDisplay(display);
}

bool carries_mark(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display) return false;
    Atom mark = XInternAtom(display, mark_name, True);
    bool marked = false;
    if (mark != None) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), mark, 0, 1, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) == Success)
            marked = type != None;
        if (data) XFree(data);
    }
    XCloseDisplay(display);
    return marked;
}

bool selection_owned(const std::string& display_name, const char* selection) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display) return false;
    bool owned = XGetSelectionOwner(display, XInternAtom(display, selection, False)) != None;
    XCloseDisplay(display);
    return owned;
}

struct Case {
    const char* name;
    X11SessionOptions options;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class X11SessionKinds : public testing::TestWithParam<Case> {};

TEST_P(X11SessionKinds, IsReadyWhileAliveAndGoneAfter) {
    const auto& options = GetParam().options;
    std::string display_name;
    {
        auto session = X11Session::start(options);
        ASSERT_TRUE(session) << session.error();
        display_name = session->display();
        EXPECT_TRUE(display_name.starts_with(":"));
        EXPECT_TRUE(reachable(display_name));
        set_mark(display_name);
        EXPECT_TRUE(carries_mark(display_name));
        EXPECT_EQ(selection_owned(display_name, "WM_S0"), options.window_manager);
        EXPECT_EQ(selection_owned(display_name, "_NET_SYSTEM_TRAY_S0"), options.tray);
    }
    EXPECT_FALSE(carries_mark(display_name)) << "our server is gone";
}

INSTANTIATE_TEST_SUITE_P(All, X11SessionKinds,
                         testing::Values(Case{"bare", {}}, Case{"wm", {.window_manager = true}},
                                         Case{"wm_tray", {.window_manager = true, .tray = true}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(X11Session, TwoSessionsGetTheirOwnDisplays) {
    auto first = X11Session::start();
    auto second = X11Session::start();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->display(), second->display());
}

}  // namespace
