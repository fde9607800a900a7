// Detached helper threads with an operating-system name (as `ps -L` and debuggers show it).
#pragma once

#include <functional>

namespace threads {

// Starts `body` on a detached thread named `name` (a literal of at most 15 bytes). When no
// thread can be created the work is given up: false, and nothing else happens. An exception
// escaping `body` ends only that thread.
bool spawn_detached(const char* name, std::function<void()> body);

}  // namespace threads
