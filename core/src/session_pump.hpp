// The copiers of the engine's output: each of its two pipes goes line by line into the log.
#pragma once

#include <string>
#include <string_view>

#include "process.hpp"
#include "session_log.hpp"

namespace session {

// Reads the pipe through an 8192-byte buffer until it ends or fails. Each line (a line feed
// ends it; a carriage return before it and the line feed are dropped; a last unterminated line
// counts) is decoded as UTF-8 with replacement characters; blank lines are skipped, the others
// pushed as `prefix` followed by the line untrimmed. A line longer than the log keeps is pushed
// cut as soon as that much of it has come, and the rest of it is dropped, so that output
// without line feeds holds no more than one line's bound. The pipe is closed when done.
void pump(process::UniqueFd pipe, std::string_view prefix, const Log& log);

// `pump` on a detached "scrcpy-log" thread; a thread that cannot be created is given up.
void start_pump(process::UniqueFd pipe, std::string prefix, Log log);

}  // namespace session
