// The session log's bounded, lock-guarded list.
#include "session_log.hpp"

Log::Log() : lines_(std::make_shared<Lines>()) {}

void Log::push(std::string line) const {
    auto guard = lines_->lock();
    if (!guard) return;
    auto& lines = **guard;
    if (lines.size() >= capacity) lines.pop_front();
    lines.push_back(std::move(line));
}

std::vector<std::string> Log::lines() const {
    auto guard = lines_->lock();
    if (!guard) return {};
    return {(*guard)->begin(), (*guard)->end()};
}
