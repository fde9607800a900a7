// The worker threads behind `tasks::spawn`.
#include "tasks.hpp"

#include "threads.hpp"

namespace tasks {

std::expected<void, std::string> start_worker(ThreadBody body) {
    return threads::spawn_detached("pocketglass-worker", std::move(body));
}

}  // namespace tasks
