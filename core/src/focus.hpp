// Brings the engine's window to the front once it appears, through the window manager (EWMH on
// X11), without holding up the launch that asks for it.
#pragma once

#include <cstdint>
#include <memory>

namespace focus {

class Focuser {
public:
    Focuser();
    // Ends the rounds and waits until no thread of this focuser talks to the display any more:
    // Xlib frees its locks as the process exits, and a thread still inside it would crash the
    // exit.
    ~Focuser();
    Focuser(const Focuser&) = delete;
    Focuser& operator=(const Focuser&) = delete;

    // Starts a detached "scrcpy-focus" thread and returns at once. Every 250 ms, at most 20
    // times, it looks for the top-level windows whose _NET_WM_PID is `pid`: none yet → next
    // round; one of them active, or the process gone → done; else asks the window manager to
    // activate them. Without an X display it does nothing.
    void bring_to_front(std::uint32_t pid);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace focus
