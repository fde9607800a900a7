// The windows a window manager manages on a test's private display, looked up by process,
// closing one as the user would through the window manager, and reading what one shows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace x11_test {

class Display {
public:
    explicit Display(const std::string& name);  // ":N"
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // The managed windows (_NET_CLIENT_LIST) whose _NET_WM_PID is `pid`.
    std::vector<unsigned long> client_windows_of(int pid);
    // Asks the window manager to close `window` (_NET_CLOSE_WINDOW), as its close button would.
    void close(unsigned long window);
    // The colours (0xRRGGBB) of the rectangle of `window` at (x, y), row by row, as the screen
    // shows them; empty when the rectangle cannot be read.
    std::vector<std::uint32_t> pixels(unsigned long window, int x, int y, int width, int height);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace x11_test
