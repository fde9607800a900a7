// The session log's bounded, lock-guarded list.
#include "session_log.hpp"

namespace {

bool continues_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

Log::Log() : lines_(std::make_shared<Lines>()) {}

void Log::push(std::string line) const {
    if (line.size() > line_max) {
        std::size_t end = line_max - cut_mark.size();
        while (end > 0 && continues_character(line[end])) --end;
        line.resize(end);
        line += cut_mark;
    }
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
