// The environment under which scrcpy runs, so that it uses the adb and server file we found.
#pragma once

#include "process.hpp"

namespace session {

// Adds ADB (and PATH when adb is our own copy) and SCRCPY_SERVER_PATH to the command.
void apply_runtime_env(process::Command& command);

}  // namespace session
