// Starts children from one long-lived thread of its own. Linux sends a child's parent-death
// signal when the thread that started it ends, not the program: children started here get it
// when the launcher goes, or when the program dies in any way, never when a passing worker
// thread that asked for them ends.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "process.hpp"

namespace process {

class Launcher {
public:
    // `thread_name`: a literal of at most 15 bytes. The thread starts with the first child.
    Launcher(const char* thread_name, SpawnOptions options);
    // Ends the thread: children still running get their signal.
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // Child::spawn with the launcher's options, on its thread; blocks until done.
    std::expected<Child, std::string> spawn(const Command& command);

private:
    struct State;
    const char* thread_name_;
    SpawnOptions options_;
    std::shared_ptr<State> state_;
};

}  // namespace process
