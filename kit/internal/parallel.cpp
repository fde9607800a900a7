// Threads of the pool that are idle take tasks as this thread does. Only tasks that have begun
// are waited for: a helper that starts late finds nothing left, so a busy machine leaves the
// tasks to this thread rather than delaying them.
//
// A helper is started with nothing and finds its work in a queue of our own, behind a
// std::mutex: what goes through Qt's pool is handed over under Qt's locks, which
// ThreadSanitizer cannot see (Qt is not built with it), so the tasks and everything they read
// would look unsynchronised with the thread that prepared them.
#include "parallel.hpp"

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

namespace kit {

namespace {

// Outlives the call for helpers that start after it returned; they touch nothing else.
struct Work {
    const std::vector<std::function<void()>>* tasks;
    std::size_t count;
    std::atomic<std::size_t> next{0}, done{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;  // the first; read once every task is done

    void attempt(const std::function<void()>& task) {
        try {
            task();
        } catch (...) {
            if (!failed.exchange(true)) error = std::current_exception();
        }
    }
    // A task taken after one failed is done without being run.
    void drain() {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            if (!failed.load()) attempt((*tasks)[i]);
            if (done.fetch_add(1) + 1 == count) done.notify_all();
        }
    }
};

// Work for the helpers started on Qt's global pool: one entry for each helper that has not
// taken one yet, which any of them may take. As process-wide as the pool it feeds.
class Waiting {
public:
    void put(const std::shared_ptr<Work>& work) {
        std::lock_guard lock(mutex_);
        queue_.push_back(work);
    }
    std::shared_ptr<Work> take() {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return nullptr;
        auto work = std::move(queue_.front());
        queue_.pop_front();
        return work;
    }
    // For a helper that could not be started: one entry goes, `work`'s if a helper has not
    // taken it instead of another's.
    void withdraw(const std::shared_ptr<Work>& work) {
        std::lock_guard lock(mutex_);
        auto mine = std::find(queue_.rbegin(), queue_.rend(), work);
        queue_.erase(mine != queue_.rend() ? std::prev(mine.base()) : std::prev(queue_.end()));
    }

private:
    std::mutex mutex_;
    std::deque<std::shared_ptr<Work>> queue_;
};

Waiting& waiting() {
    static Waiting queue;
    return queue;
}

}  // namespace

void run_in_parallel(const std::vector<std::function<void()>>& tasks,
                     const std::function<void()>& meanwhile) {
    if (tasks.empty() || (tasks.size() == 1 && !meanwhile)) {
        if (meanwhile) meanwhile();
        for (const auto& task : tasks) task();
        return;
    }
    auto work = std::make_shared<Work>();
    work->tasks = &tasks;
    work->count = tasks.size();
    QThreadPool* pool = QThreadPool::globalInstance();
    auto helpers = std::min(meanwhile ? tasks.size() : tasks.size() - 1,
                            static_cast<std::size_t>(std::max(0, pool->maxThreadCount() - 1)));
    for (std::size_t h = 0; h < helpers; ++h) {
        waiting().put(work);
        if (!pool->tryStart([] {
                if (auto taken = waiting().take()) taken->drain();
            })) {
            waiting().withdraw(work);
            break;
        }
    }
    if (meanwhile) work->attempt(meanwhile);
    work->drain();
    for (std::size_t seen; (seen = work->done.load()) < work->count;) work->done.wait(seen);
    if (work->error) std::rethrow_exception(work->error);
}

}  // namespace kit
