// Threads of the pool that are idle take tasks as this thread does. Only tasks that have begun
// are waited for: a helper that starts late finds nothing left, so a busy machine leaves the
// tasks to this thread rather than delaying them.
#include "parallel.hpp"

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

namespace kit {

void run_in_parallel(const std::vector<std::function<void()>>& tasks,
                     const std::function<void()>& meanwhile) {
    if (tasks.empty() || (tasks.size() == 1 && !meanwhile)) {
        if (meanwhile) meanwhile();
        for (const auto& task : tasks) task();
        return;
    }
    // Outlives this call for helpers that start after it returned; they touch nothing else.
    struct Shared {
        const std::vector<std::function<void()>>* tasks;
        std::size_t count;
        std::atomic<std::size_t> next{0}, done{0};
        std::atomic<bool> failed{false};
        std::exception_ptr error;  // the first; read once every task is done
        void attempt(const std::function<void()>& work) {
            try {
                work();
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
    auto shared = std::make_shared<Shared>();
    shared->tasks = &tasks;
    shared->count = tasks.size();
    QThreadPool* pool = QThreadPool::globalInstance();
    auto helpers = std::min(meanwhile ? tasks.size() : tasks.size() - 1,
                            static_cast<std::size_t>(std::max(0, pool->maxThreadCount() - 1)));
    for (std::size_t h = 0; h < helpers; ++h)
        if (!pool->tryStart([shared] { shared->drain(); })) break;
    if (meanwhile) shared->attempt(meanwhile);
    shared->drain();
    for (std::size_t seen; (seen = shared->done.load()) < shared->count;) shared->done.wait(seen);
    if (shared->error) std::rethrow_exception(shared->error);
}

}  // namespace kit
