// For bench/figures: a private X display with a window manager and a tray, as the
// whole-application tests have; prints ":N" and lasts until its standard input closes.
#include <unistd.h>

#include <cstdio>

#include "x11_session.hpp"

int main() {
    auto session = X11Session::start({.window_manager = true, .tray = true});
    if (!session) {
        std::fprintf(stderr, "x_display: %s\n", session.error().c_str());
        return 1;
    }
    std::printf("%s\n", session->display().c_str());
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {}
    return 0;
}
