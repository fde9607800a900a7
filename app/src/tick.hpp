// The poll loop that runs `Pocketglass::tick`, and the quit hook that stops every session.
#pragma once

#include <chrono>
#include <memory>

class Pocketglass;
namespace kit {
class App;
}

namespace tasks {

inline constexpr std::chrono::milliseconds poll_interval{150};

// Runs `tick` 150 ms after each pass ends, for as long as the view lives.
void poll_loop(kit::App& app, std::weak_ptr<Pocketglass> view);

}  // namespace tasks

// On quit: wait for the session lock and stop every session (nothing when it is poisoned).
void register_quit_hook(kit::App& app, const std::shared_ptr<Pocketglass>& view);
