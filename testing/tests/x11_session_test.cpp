// The private X display helper: each kind of session is reachable and ready, and gone after.
#include "x11_session.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
// Xlib after gtest: its macros (None, Bool) clash with gtest's names.
#include <X11/Xlib.h>

namespace {

bool reachable(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

// A plain socket to the display's server, opened while it runs: it reads end-of-file once that
// server has gone. Asking the display number afterwards would not tell: a test running beside
// this one may start (or be ending) a server on the same number at that moment.
int connect_to_server(const std::string& display_name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = "/tmp/.X11-unix/X" + display_name.substr(1);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool server_gone(int fd) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 5000) <= 0) return false;
    char byte;
    return ::read(fd, &byte, 1) <= 0;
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
    int server = -1;
    {
        auto session = X11Session::start(options);
        ASSERT_TRUE(session) << session.error();
        display_name = session->display();
        EXPECT_TRUE(display_name.starts_with(":"));
        EXPECT_TRUE(reachable(display_name));
        server = connect_to_server(display_name);
        ASSERT_GE(server, 0) << std::strerror(errno);
        EXPECT_EQ(selection_owned(display_name, "WM_S0"), options.window_manager);
        EXPECT_EQ(selection_owned(display_name, "_NET_SYSTEM_TRAY_S0"), options.tray);
    }
    EXPECT_TRUE(server_gone(server)) << "the server of " << display_name << " is gone";
    ::close(server);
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
