// Prints what tool lookup and the scrcpy environment give when run from this program's folder,
// so tests can copy it next to fake tool folders and check the built-in lookup group.
#include <cstdio>
#include <string>

#include "paths.hpp"
#include "runtime_env.hpp"

namespace {
std::string describe(const std::optional<ResolvedTool>& tool) {
    if (!tool) return "";
    return tool->path.string() + " " + std::to_string(static_cast<int>(tool->source));
}
}  // namespace

int main() {
    std::printf("adb=%s\n", describe(paths::resolve(Tool::Adb)).c_str());
    std::printf("scrcpy=%s\n", describe(paths::resolve(Tool::Scrcpy)).c_str());
    auto server = paths::bundled_server();
    std::printf("server=%s\n", server ? server->string().c_str() : "");
    process::Command command{.program = "scrcpy"};
    session::apply_runtime_env(command);
    for (const auto& [name, value] : command.env)
        std::printf("env %s=%s\n", name.c_str(), value.c_str());
}
