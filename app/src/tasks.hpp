// Background tasks: one slow job per detached worker thread, its single outcome handed back to
// the UI thread through a one-shot channel that `TaskHandle::poll` reads without ever waiting.
#pragma once

#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

// The value of a job that only does something (a stop).
struct Nothing {
    bool operator==(const Nothing&) const = default;
};

namespace tasks {

// A job's outcome: its value, or a finished sentence for the status line.
template <class T>
using Outcome = std::expected<T, std::string>;

inline constexpr const char* panicked_text = "the background task panicked";
inline constexpr const char* no_result_text = "the background task stopped without a result";

// One message from a worker to the UI thread. Empty and closed are told apart by counting the
// sending ends still alive.
template <class T>
class Channel {
public:
    void send(Outcome<T> outcome) {
        std::lock_guard lock(mutex_);
        if (!receiver_alive_ || message_) return;  // nobody listens, or already sent
        message_ = std::move(outcome);
    }
    enum class State { Empty, Closed, Ready };
    State take(std::optional<Outcome<T>>& out) {
        std::lock_guard lock(mutex_);
        if (message_) {
            out = std::move(message_);
            message_.reset();
            return State::Ready;
        }
        return senders_ == 0 ? State::Closed : State::Empty;
    }
    void add_sender() {
        std::lock_guard lock(mutex_);
        ++senders_;
    }
    void drop_sender() {
        std::lock_guard lock(mutex_);
        --senders_;
    }
    void drop_receiver() {
        std::lock_guard lock(mutex_);
        receiver_alive_ = false;
        message_.reset();
    }

private:
    std::mutex mutex_;
    std::optional<Outcome<T>> message_;
    int senders_ = 0;
    bool receiver_alive_ = true;
};

// A sending end; the channel counts as closed once every sender is gone.
template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<Channel<T>> channel) : channel_(std::move(channel)) {
        channel_->add_sender();
    }
    Sender(const Sender& other) : Sender(other.channel_) {}
    Sender(Sender&& other) noexcept : channel_(std::move(other.channel_)) {}
    Sender& operator=(const Sender&) = delete;
    Sender& operator=(Sender&&) = delete;
    ~Sender() {
        if (channel_) channel_->drop_sender();
    }
    void send(Outcome<T> outcome) { channel_->send(std::move(outcome)); }

private:
    std::shared_ptr<Channel<T>> channel_;
};

}  // namespace tasks

// The answer of `TaskHandle::poll`: pending, done with the job's value, or failed with a text.
template <class T>
struct TaskPoll {
    struct Pending {};
    struct Done {
        T value;
    };
    struct Failed {
        std::string text;
    };
    std::variant<Pending, Done, Failed> state;

    bool pending() const { return std::holds_alternative<Pending>(state); }
    T* done() {
        auto* d = std::get_if<Done>(&state);
        return d ? &d->value : nullptr;
    }
    const std::string* failed() const {
        auto* f = std::get_if<Failed>(&state);
        return f ? &f->text : nullptr;
    }
};

// The UI side of one task. Hands out the final outcome once, then answers pending forever.
template <class T>
class TaskHandle {
public:
    explicit TaskHandle(std::shared_ptr<tasks::Channel<T>> receiver)
        : receiver(std::move(receiver)) {}
    TaskHandle(TaskHandle&&) noexcept = default;
    TaskHandle& operator=(TaskHandle&& other) noexcept {
        if (this != &other) {
            release();
            receiver = std::move(other.receiver);
            finished = other.finished;
        }
        return *this;
    }
    TaskHandle(const TaskHandle&) = delete;
    TaskHandle& operator=(const TaskHandle&) = delete;
    ~TaskHandle() { release(); }

    TaskPoll<T> poll() {
        using P = TaskPoll<T>;
        if (finished || !receiver) return P{typename P::Pending{}};
        std::optional<tasks::Outcome<T>> message;
        switch (receiver->take(message)) {
        case tasks::Channel<T>::State::Empty: return P{typename P::Pending{}};
        case tasks::Channel<T>::State::Closed:
            finished = true;
            return P{typename P::Failed{tasks::no_result_text}};
        case tasks::Channel<T>::State::Ready: break;
        }
        finished = true;
        if (*message) return P{typename P::Done{std::move(**message)}};
        return P{typename P::Failed{std::move(message->error())}};
    }

    std::shared_ptr<tasks::Channel<T>> receiver;
    bool finished = false;

private:
    // A worker that sends later finds nobody listening; its outcome is lost.
    void release() {
        if (receiver) receiver->drop_receiver();
        receiver.reset();
    }
};

namespace tasks {

// Runs `body` on a new detached thread; the system's error text when none can be created.
using ThreadBody = std::move_only_function<void()>;
using ThreadStarter = std::expected<void, std::string> (*)(ThreadBody body);

// The real starter: a detached std::thread named "pocketglass-worker" (the system keeps the
// first 15 bytes).
std::expected<void, std::string> start_worker(ThreadBody body);

// Starts `job` (returning Outcome<T>) on its own thread and returns at once. An exception that
// escapes the job becomes "the background task panicked"; a thread that cannot be created
// becomes "cannot start a background task: {}". `start` is a seam for tests.
template <class Job, class T = typename std::invoke_result_t<Job&>::value_type>
TaskHandle<T> spawn(Job job, ThreadStarter start = start_worker) {
    auto channel = std::make_shared<Channel<T>>();
    Sender<T> kept(channel);
    auto body = [job = std::move(job), sender = Sender<T>(channel)]() mutable {
        Outcome<T> outcome = std::unexpected(std::string(panicked_text));
        try {
            outcome = job();
        } catch (...) {
            outcome = std::unexpected(std::string(panicked_text));
        }
        sender.send(std::move(outcome));
    };
    if (auto started = start(ThreadBody(std::move(body))); !started) {
        kept.send(std::unexpected("cannot start a background task: " + started.error()));
    }
    return TaskHandle<T>(std::move(channel));
}

}  // namespace tasks
