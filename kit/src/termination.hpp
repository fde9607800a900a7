// Requests to end the program that come from outside it: SIGTERM (a log-out, systemd), SIGINT
// (Ctrl+C), SIGHUP (a closed terminal) and the loss of the display connection. Each takes the
// way of App::quit on the UI thread, so that the quit observers stop what the program started
// before it ends, and the program ends with status 0.
#pragma once

#include <memory>

namespace kit {

class App;

// One at a time per process: signal handlers and the C library's exit hook know no context.
class TerminationWatch {
public:
    // A signal that the program was started to ignore (nohup, a background job) stays ignored.
    explicit TerminationWatch(App& app);
    // Puts the earlier signal actions back.
    ~TerminationWatch();
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kit
