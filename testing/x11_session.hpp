// A private X display for tests: Xvfb on a display number it picks itself, optionally with an
// EWMH window manager (openbox) and a system tray (trayer); everything ends with the session.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct X11SessionOptions {
    bool window_manager = false;  // openbox; ready once it announces itself on the root window
    bool tray = false;            // trayer; ready once it owns the _NET_SYSTEM_TRAY_S0 selection
    int width = 1280, height = 1024;  // of the screen, in device pixels
};

// Start with X11Session::start; point DISPLAY (of the test or of a child) at display().
// The helpers run with HOME and XDG folders inside a private temporary folder, so nothing of
// the real HOME is touched. Each child is also sent SIGTERM when the thread that started the
// session ends, so a crashed test leaves no server behind: start it from a long-lived thread.
class X11Session {
public:
    static std::expected<X11Session, std::string> start(X11SessionOptions options = {});

    X11Session(X11Session&& other) noexcept;
    X11Session& operator=(X11Session&&) = delete;
    X11Session(const X11Session&) = delete;
    X11Session& operator=(const X11Session&) = delete;
    ~X11Session();

    // ":N"
    const std::string& display() const { return display_; }
    // Starts the system tray now, for a session that began without one.
    std::expected<void, std::string> start_tray();
    // Kills the X server at once, as when a display goes away under its programs.
    void kill_server();
    // The window that _NET_ACTIVE_WINDOW names on the root window; nothing without one.
    std::optional<unsigned long> active_window() const;
    // Asks the window manager to activate `window` as a pager would for the user, which it always
    // grants; whether it focuses a newly mapped window by itself is its own decision, which a
    // busy machine can change.
    void activate(unsigned long window) const;

private:
    X11Session() = default;
    std::expected<void, std::string> start_xvfb(int width, int height);
    std::expected<pid_t, std::string> spawn_helper(const std::vector<std::string>& argv);
    // Spawns a helper and waits until `ready` holds on the display.
    std::expected<void, std::string> start_helper(
        const std::vector<std::string>& argv, const std::function<bool(struct _XDisplay*)>& ready);

    std::string display_;
    std::vector<pid_t> children_;  // in start order; ended in reverse
    std::filesystem::path home_;   // private HOME of the helper programs
};
