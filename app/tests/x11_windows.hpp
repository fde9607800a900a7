// The windows a window manager manages on a test's private display, looked up by process,
// closing one as the user would through the window manager, where one is and what it shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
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

    struct Box {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Box&) const = default;
    };
    // Where `window` is on the screen, and with the frame the window manager put around it
    // (_NET_FRAME_EXTENTS); nothing while the window manager has not framed it.
    std::optional<Box> placed(unsigned long window);
    std::optional<Box> framed(unsigned long window);
    // The area the window manager leaves to windows (_NET_WORKAREA of the first desktop).
    std::optional<Box> work_area();
    // Where the panels are (the managed windows of type _NET_WM_WINDOW_TYPE_DOCK).
    std::vector<Box> panels();
    // Saves what the screen shows as a PNG file.
    bool save_screen(const std::filesystem::path& path);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace x11_test
