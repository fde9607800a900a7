// The session log's bounded, lock-guarded list.
#include "session_log.hpp"

#include "utf8.hpp"

// Every copy of this Log shares this one list.
Log::Log() : lines_(std::make_shared<Lines>()) {}

void Log::push(std::string line) const {
    if (line.size() > line_max) {
        // Leaves room for the mark: "…" takes 3 UTF-8 bytes, so at most 4093 bytes of text stay
        // and the whole line is at most 4096 bytes.
        line.resize(utf8::cut(line, line_max - cut_mark.size()).size());
        line += cut_mark;
    }
    // The cut happens before the lock is taken, so other threads wait only for the list change.
    auto guard = lines_->lock();
    if (!guard) return;
    auto& kept = **guard;
    if (kept.lines.size() >= capacity) kept.lines.pop_front();
    kept.lines.push_back(std::move(line));
    ++kept.pushed;
}

std::vector<std::string> Log::lines() const {
    auto guard = lines_->lock();
    if (!guard) return {};
    return {(*guard)->lines.begin(), (*guard)->lines.end()};
}

std::uint64_t Log::pushed() const {
    auto guard = lines_->lock();
    return guard ? (*guard)->pushed : 0;
}

std::size_t Log::size() const {
    auto guard = lines_->lock();
    return guard ? (*guard)->lines.size() : 0;
}
