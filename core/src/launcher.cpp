// The launcher's thread serves start requests one at a time until the launcher goes.
#include "launcher.hpp"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "threads.hpp"

namespace process {

using Result = std::expected<Child, std::string>;

// Shared by the launcher and its detached thread; the mutex guards the queue and both flags.
struct Launcher::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::packaged_task<Result()>> requests;
    bool started = false;
    bool ending = false;

    // The lock is released while a request runs, so other callers can queue and the destructor can
    // set ending; once ending is seen the loop returns.
    void serve() {
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return ending || !requests.empty(); });
            if (ending) return;
            auto request = std::move(requests.front());
            requests.pop_front();
            lock.unlock();
            request();
            lock.lock();
        }
    }
};

Launcher::Launcher(const char* thread_name, SpawnOptions options)
    : thread_name_(thread_name), options_(options), state_(std::make_shared<State>()) {}

Launcher::~Launcher() {
    {
        std::lock_guard lock(state_->mutex);
        state_->ending = true;
    }
    state_->wake.notify_all();
}

// The command is captured by reference, which holds because this call waits on the future below;
// the thread is started at most once under the lock, and a failed start leaves started false so a
// later call tries again.
Result Launcher::spawn(const Command& command) {
    std::packaged_task<Result()> request(
        [&command, options = options_] { return Child::spawn(command, options); });
    auto result = request.get_future();
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->started) {
            // The thread holds the state, so it may outlive the launcher by a moment.
            if (!threads::spawn_detached(thread_name_, [state = state_] { state->serve(); }))
                return std::unexpected(std::string("no thread could be started to launch it"));
            state_->started = true;
        }
        state_->requests.push_back(std::move(request));
    }
    state_->wake.notify_one();
    return result.get();
}

}  // namespace process
