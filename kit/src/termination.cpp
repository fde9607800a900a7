// Signal handlers only write a byte into a pipe that the UI thread watches; everything else
// happens there. A lost display has no event of its own: Qt's X11 back end reports it by calling
// exit(1) from the UI thread, so an exit hook runs the quit path first and ends with status 0.
// Any other exit() passes through the hook untouched: by then some of what the quit steps use may
// already be gone.
#include "termination.hpp"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "application.hpp"

namespace kit {
namespace {

constexpr std::array ending_signals{SIGTERM, SIGINT, SIGHUP};

// The pipe's write end for the handlers; -1 while no watch is installed.
std::atomic<int> wake_fd{-1};
// The installed watch, for the exit hook; set and read on the UI thread only.
TerminationWatch::Impl* installed = nullptr;

extern "C" void on_ending_signal(int signal) {
    const int saved = errno;
    if (const int fd = wake_fd.load(std::memory_order_relaxed); fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        (void)!::write(fd, &byte, 1);
    }
    errno = saved;
}

xcb_connection_t* display_connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

void on_exit();

}  // namespace

struct TerminationWatch::Impl {
    App& app;
    std::thread::id ui_thread = std::this_thread::get_id();
    int pipe_ends[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    std::vector<std::pair<int, struct sigaction>> previous;
    xcb_connection_t* connection = display_connection();  // none off X11

    explicit Impl(App& app) : app(app) {
        if (::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
        notifier = std::make_unique<QSocketNotifier>(pipe_ends[0], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] {
            unsigned char bytes[64];
            while (::read(pipe_ends[0], bytes, sizeof bytes) > 0) {}
            this->app.quit();
        });
        wake_fd.store(pipe_ends[1]);
        for (int signal : ending_signals) handle(signal, on_ending_signal);
        // Writing to a display that went away must fail, not end the program before the quit.
        handle(SIGPIPE, SIG_IGN);
        installed = this;
        static std::once_flag hooked;
        std::call_once(hooked, [] { std::atexit(on_exit); });
    }

    ~Impl() {
        installed = nullptr;
        for (auto& [signal, action] : previous) ::sigaction(signal, &action, nullptr);
        wake_fd.store(-1);
        notifier.reset();
        for (int fd : pipe_ends)
            if (fd >= 0) ::close(fd);
    }

    void handle(int signal, void (*handler)(int)) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
        struct sigaction action {};
        action.sa_handler = handler;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (::sigaction(signal, &action, nullptr) == 0) previous.emplace_back(signal, old);
    }

    // Inside exit(): on the UI thread, with the display connection broken, that is the X11 back
    // end giving up on a lost display.
    void exiting() {
        if (std::this_thread::get_id() != ui_thread || !connection ||
            !xcb_connection_has_error(connection))
            return;
        app.quit();
        std::fflush(nullptr);
        ::_exit(0);
    }
};

namespace {

void on_exit() {
    if (installed) installed->exiting();
}

}  // namespace

TerminationWatch::TerminationWatch(App& app) : impl_(std::make_unique<Impl>(app)) {}

TerminationWatch::~TerminationWatch() = default;

}  // namespace kit
