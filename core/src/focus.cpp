// Window activation on X11: the engine's windows are found by _NET_WM_PID among the window
// manager's clients and activated with a _NET_ACTIVE_WINDOW request, as a pager would.
#include "focus.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "threads.hpp"
#include "x11_props.hpp"

namespace {

constexpr int max_rounds = 20;
constexpr auto round_interval = std::chrono::milliseconds(250);

// Xlib reports errors through process-wide handlers whose default ends the process. Errors on a
// focus thread's own connection (a window that vanished between two requests, a server that
// went away) are expected; those of any other connection go on to the handler found before.
thread_local Display* own_display = nullptr;
XErrorHandler earlier_error_handler = nullptr;
XIOErrorHandler earlier_io_error_handler = nullptr;

int on_error(Display* display, XErrorEvent* event) {
    if (display == own_display) return 0;
    return earlier_error_handler ? earlier_error_handler(display, event) : 0;
}

int on_io_error(Display* display) {
    if (display == own_display) return 0;
    return earlier_io_error_handler ? earlier_io_error_handler(display) : 0;
}

void install_error_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        earlier_error_handler = XSetErrorHandler(on_error);
        earlier_io_error_handler = XSetIOErrorHandler(on_io_error);
    });
}

// The focus thread's connection to the display named by DISPLAY.
class Connection {
public:
    Connection() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        install_error_handlers();
        own_display = display_;
        // Instead of ending the process, a lost connection ends the rounds.
        XSetIOErrorExitHandler(
            display_, [](Display*, void* lost) { *static_cast<bool*>(lost) = true; }, &lost_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (!display_) return;
        XCloseDisplay(display_);
        own_display = nullptr;
    }

    bool usable() const { return display_ && !lost_; }

    // Top-level windows of the process: the window manager's clients, or without one the
    // children of the root window.
    std::vector<Window> windows_of(unsigned long pid) {
        auto candidates = x11::property_values(display_, root(), "_NET_CLIENT_LIST", XA_WINDOW);
        if (candidates.empty()) candidates = root_children();
        return x11::windows_of_process(display_, candidates, pid);
    }

    bool is_active(const std::vector<Window>& windows) {
        auto active = x11::property_values(display_, root(), "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
        return active.size() == 1 && std::ranges::find(windows, active.front()) != windows.end();
    }

    void activate(const std::vector<Window>& windows) {
        for (auto window : windows) XRaiseWindow(display_, window);
        x11::request_activation(display_, windows.front());
    }

private:
    Window root() const { return DefaultRootWindow(display_); }

    std::vector<Window> root_children() {
        Window root_return = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::vector<Window> out;
        if (XQueryTree(display_, root(), &root_return, &parent, &children, &count) && children)
            out.assign(children, children + count);
        if (children) XFree(children);
        return out;
    }

    Display* display_;
    bool lost_ = false;
};

// The process has ended; an engine not yet reaped by its parent counts as ended too.
bool process_gone(pid_t pid) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
#ifdef __linux__
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    auto paren = line.rfind(')');
    if (paren != std::string::npos && paren + 2 < line.size()) return line[paren + 2] == 'Z';
#endif
    return false;
}

enum class Round { Again, Done };

Round focus_round(Connection& x, pid_t pid) {
    if (process_gone(pid)) return Round::Done;
    auto windows = x.windows_of(static_cast<unsigned long>(pid));
    if (windows.empty()) return Round::Again;
    if (x.is_active(windows)) return Round::Done;
    x.activate(windows);
    return Round::Again;
}

}  // namespace

namespace focus {

// The rounds in flight, and whether they must end.
struct Focuser::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool ending = false;
    int running = 0;

    // Waits out a round's interval; false when the focuser ends meanwhile.
    bool next_round() {
        std::unique_lock lock(mutex);
        return !changed.wait_for(lock, round_interval, [this] { return ending; });
    }
    void finished() {
        std::lock_guard lock(mutex);
        --running;
        changed.notify_all();
    }
};

Focuser::Focuser() : state_(std::make_shared<State>()) {}

Focuser::~Focuser() {
    std::unique_lock lock(state_->mutex);
    state_->ending = true;
    state_->changed.notify_all();
    state_->changed.wait(lock, [this] { return state_->running == 0; });
}

void Focuser::bring_to_front(std::uint32_t pid) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || pid == 0 || pid > INT_MAX) return;
    {
        std::lock_guard lock(state_->mutex);
        ++state_->running;
    }
    auto started = threads::spawn_detached("scrcpy-focus", [state = state_, pid] {
        {
            Connection x;
            for (int round = 0; round < max_rounds && x.usable() && state->next_round(); ++round)
                if (focus_round(x, static_cast<pid_t>(pid)) == Round::Done) break;
        }
        state->finished();
    });
    if (!started) state_->finished();
}

}  // namespace focus
