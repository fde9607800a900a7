// The engine's command line for one session: the argument list built from a `LaunchConfig`,
// and the one-line rendering of a command for the session log.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model.hpp"

namespace launch_args {

// The recording arguments appear only when `recording` is given, whatever `config.record` says.
std::vector<std::string> build_arguments(const LaunchConfig& config,
                                         const std::optional<std::filesystem::path>& recording);

// `program` and the arguments joined by blanks; an argument holding a blank is put in double
// quotation marks with its own quotation marks escaped. Meant for reading, not for a shell.
std::string shell_preview(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace launch_args
