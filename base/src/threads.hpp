// Detached helper threads with an operating-system name (as `ps -L` and debuggers show it): the
// one way every library of the program starts a thread.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace threads {

using Body = std::move_only_function<void()>;

// Starts `body` on a detached thread named `name`; Linux keeps the first 15 bytes of the name.
// An exception escaping `body` ends only that thread. When no thread can be created nothing
// runs, and the system's error text says why.
std::expected<void, std::string> spawn_detached(std::string_view name, Body body);

}  // namespace threads
