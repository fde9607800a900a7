// Named detached threads.
#include "threads.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

namespace threads {

bool spawn_detached(const char* name, std::function<void()> body) {
    try {
        // Only the pointer is captured, so `name` must outlive the thread. The result of
        // `pthread_setname_np` is ignored, so a name that is too long leaves the thread unnamed.
        std::thread([name, body = std::move(body)] {
            pthread_setname_np(pthread_self(), name);
            try {
                body();
            } catch (...) {
            }
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace threads
