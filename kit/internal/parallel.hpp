// Work split over threads and waited for: for pieces of one frame that do not depend on each
// other. Internal to the kit.
#pragma once

#include <functional>
#include <vector>

namespace kit {

// Runs every task, on this thread and on idle threads of Qt's global pool, and returns once all
// have run. A task must not touch widgets or anything another task touches. `meanwhile`, if
// given, runs on this thread first, while the pool's threads take tasks; it must touch nothing a
// task touches. When a task or `meanwhile` throws, no task begins after it, and the first
// exception is thrown here once every task begun has ended, as if the tasks had run in turn.
void run_in_parallel(const std::vector<std::function<void()>>& tasks,
                     const std::function<void()>& meanwhile = {});

}  // namespace kit
