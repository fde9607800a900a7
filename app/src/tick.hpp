// The poll loop that runs `Pocketglass::tick`, and the quit hook that stops every session.
#pragma once

#include <chrono>
#include <memory>

#include "observers.hpp"
#include "timers.hpp"

class Pocketglass;
namespace kit {
class App;
}

namespace tasks {

inline constexpr std::chrono::milliseconds poll_interval{150};

// Runs `tick` 150 ms after each pass ends. The loop holds the view weakly and ends with the
// returned handle, which the view keeps.
kit::Loop poll_loop(kit::App& app, std::weak_ptr<Pocketglass> view);

}  // namespace tasks

// On quit: waits for the session lock and stops every session; nothing when it is poisoned.
// Registered for as long as the returned subscription lives.
[[nodiscard]] kit::Subscription register_quit_hook(kit::App& app, std::weak_ptr<Pocketglass> view);
