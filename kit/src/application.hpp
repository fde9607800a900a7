// The application object and the context handed to every handler: the Qt application's life
// (run, quit, activate, re-open), application-wide values (one per type, not singletons),
// actions with key bindings, the application menus, foreground work on the UI thread, the
// background executor and the single-instance channel.
//
// Everything here is for the UI thread, except `post`, which any thread may call.
#pragma once

#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "actions.hpp"
#include "app_menus.hpp"
#include "observers.hpp"
#include "timers.hpp"

namespace kit {

class App {
public:
    // A context only: it uses the Qt application that runs already, if any (for tests).
    App();
    // Creates the Qt (widgets) application; `argc` must outlive the App. Closing the last window
    // does not quit: only `quit` does.
    App(int& argc, char** argv);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Application-wide values, one per type.
    template <class T>
    T* try_global() {
        auto it = globals_.find(std::type_index(typeid(T)));
        return it == globals_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    template <class T>
    bool has_global() const {
        return globals_.contains(std::type_index(typeid(T)));
    }
    template <class T>
    T& set_global(T value) {
        auto holder = std::make_shared<T>(std::move(value));
        T& ref = *holder;
        globals_[std::type_index(typeid(T))] = std::move(holder);
        return ref;
    }

    // Life of the application.
    // Runs the event loop; `on_launch` runs once on the UI thread when the loop has started.
    // Returns the exit code when the application has quit.
    int run(std::function<void(App&)> on_launch = {});
    // Runs the quit observers (once, in order, on the UI thread), then ends the event loop.
    // From another thread the quit is posted to the UI thread.
    void quit();
    [[nodiscard]] Subscription on_quit(std::function<void(App&)> observer);
    // Treats SIGTERM, SIGINT, SIGHUP and the loss of the display connection as `quit`, ending
    // the program with status 0 once the quit observers have run (see TerminationWatch).
    void quit_on_termination();
    // Brings the application's windows to the front, also when another application is active.
    void activate();
    // The handler of a re-open: launching the program again while it runs.
    void on_reopen(std::function<void(App&)> handler);
    void reopen();
    // Windows register here; `refresh_windows` asks every one of them to draw itself afresh.
    [[nodiscard]] Subscription on_refresh_windows(std::function<void(App&)> observer);
    void refresh_windows();

    // Actions, key bindings and menus.
    // Adds bindings that work wherever the focus is; all or nothing (see Keymap::add).
    std::expected<void, std::string> bind_keys(const std::vector<KeyBinding>& bindings);
    template <class A>
    void on_action(std::function<void(const A&, App&)> handler) {
        handlers().on<A>(std::move(handler));
    }
    bool dispatch(const Action& action);  // false when the action has no handler
    std::optional<Keystroke> keystroke_for(const Action& action) const;
    void set_menus(std::vector<Menu> menus);
    const std::vector<Menu>& menus() const;

    // Foreground and background work.
    // Runs `task` on the UI thread at the next turn of the event loop; callable from any thread.
    // Tasks posted while the App is being destroyed are dropped.
    void post(std::function<void(App&)> task);
    // A loop that lives as long as the application (see Loop).
    void spawn_loop(Millis period, std::function<void(App&)> pass);
    // Runs `work` on a worker thread and hands its result, or the text of an exception it threw,
    // to `done` on the UI thread. Dropped when the App is gone by then. When no thread can be
    // created, `done` gets "cannot start a background task: {}" with the system's reason.
    template <class T>
    void background(std::function<T()> work,
                    std::function<void(std::expected<T, std::string>, App&)> done);
    // Work the first frame does not need: `task` runs on the UI thread once a window has painted
    // its first frame (at the next turn when that has happened), or once a window failed to open.
    void after_first_frame(std::function<void(App&)> task);
    // Windows report their painted frames, and a window that could not open, here.
    void first_frame_done();
    // The clock of timers and loops: Qt's timers unless a test installs a virtual clock first.
    Clock& clock();
    std::weak_ptr<Clock> clock_handle();
    void use_clock(std::shared_ptr<Clock> clock);

    // The single-instance channel. Claims `name` for this user; when another process of the
    // same user holds it, tells that one to re-open: this process should exit. Otherwise
    // re-opens from later launches reach this App's re-open handler.
    struct InstanceClaim {
        bool later = false;  // another process holds the channel: this one should exit
        // Why the channel does not work, for standard error: as the first process, why later
        // launches cannot reach it; as a later one, why it could not hand over.
        std::optional<std::string> problem;
    };
    InstanceClaim hand_over_to_running_instance(std::string_view name);

private:
    ActionHandlers& handlers();
    using Continuation = std::move_only_function<void(App&)>;
    // Runs `job` on a worker thread and its continuation on the UI thread; without a thread,
    // the continuation `not_started` makes of the system's reason.
    void run_background(std::move_only_function<Continuation()> job,
                        std::move_only_function<Continuation(std::string)> not_started);

    struct Impl;
    std::unordered_map<std::type_index, std::shared_ptr<void>> globals_;
    std::unique_ptr<Impl> impl_;
};

template <class T>
void App::background(std::function<T()> work,
                     std::function<void(std::expected<T, std::string>, App&)> done) {
    // Reached from the worker, or from here when there is none.
    auto deliver = [done = std::move(done)](std::expected<T, std::string> result) -> Continuation {
        return
            [done, result = std::move(result)](App& app) mutable { done(std::move(result), app); };
    };
    auto not_started = [deliver](std::string reason) {
        return deliver(std::unexpected("cannot start a background task: " + reason));
    };
    run_background(
        [work = std::move(work), deliver]() mutable {
            std::expected<T, std::string> result = std::unexpected(std::string("the task failed"));
            try {
                result = work();
            } catch (const std::exception& error) {
                result = std::unexpected(std::string(error.what()));
            } catch (...) {}
            return deliver(std::move(result));
        },
        std::move(not_started));
}

}  // namespace kit
