// The environment under which scrcpy runs: it must use the same adb and server file that we
// found, or it would talk to another adb server than ours.
#include "runtime_env.hpp"

#include <cstdlib>

#include "paths.hpp"

namespace session {

void apply_runtime_env(process::Command& command) {
    if (auto adb = paths::resolve(Tool::Adb)) {
        command.set_env("ADB", adb->path.string());
        // Our own copy may need its folder's neighbours (and scrcpy may look adb up on PATH).
        if (adb->source == ToolSource::BuiltIn && adb->path.has_parent_path()) {
            std::string path = adb->path.parent_path().string();
            if (const char* inherited = std::getenv("PATH")) path += std::string(":") + inherited;
            command.set_env("PATH", path);
        }
    }
    if (auto server = paths::bundled_server())
        command.set_env("SCRCPY_SERVER_PATH", server->string());
}

}  // namespace session
