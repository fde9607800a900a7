// Named detached threads.
#include "threads.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

namespace threads {

namespace {

// Linux refuses a longer name outright; the thread then keeps its parent's.
constexpr std::size_t name_limit = 15;

}  // namespace

std::expected<void, std::string> spawn_detached(std::string_view name, Body body) {
    try {
        std::thread([name = std::string(name.substr(0, name_limit)),
                     body = std::move(body)]() mutable {
            pthread_setname_np(pthread_self(), name.c_str());
            try {
                body();
            } catch (...) {}
        }).detach();
        return {};
    } catch (const std::system_error& error) {
        return std::unexpected(error.code().message());
    }
}

}  // namespace threads
