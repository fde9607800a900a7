// The ladder of ever-safer copies of a `LaunchConfig` that a launch tries in turn.
#pragma once

#include <vector>

#include "model.hpp"

namespace fallback {

// Never empty; the first variant is `config` itself. Each later one makes one more setting
// safer than the one before it.
std::vector<LaunchConfig> variants(const LaunchConfig& config);

// The codec, frame-rate and size steps shared by the camera and the screen modes. Conditions
// are tested on `start`; each step copies the last variant of `list`.
void common_tail(const LaunchConfig& start, std::vector<LaunchConfig>& list, bool camera);

}  // namespace fallback
