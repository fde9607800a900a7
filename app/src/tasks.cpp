// The worker threads behind `tasks::spawn`.
#include "tasks.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

namespace tasks {

std::expected<void, std::string> start_worker(ThreadBody body) {
    try {
        std::thread([body = std::move(body)]() mutable {
            // Linux keeps 15 bytes of a thread name: "pocketglass-wor".
            pthread_setname_np(pthread_self(), std::string("pocketglass-worker").substr(0, 15).c_str());
            body();
        }).detach();
        return {};
    } catch (const std::system_error& e) {
        return std::unexpected(e.code().message());
    }
}

}  // namespace tasks
