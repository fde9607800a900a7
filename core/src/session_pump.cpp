// Output copiers of the engine.
#include "session_pump.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "text.hpp"
#include "threads.hpp"

namespace session {

namespace {

void push_line(std::string_view raw, std::string_view prefix, const Log& log) {
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    auto line = text::decode_lossy(raw);
    if (text::trim(line).empty()) return;
    log.push(std::string(prefix) + line);
}

}  // namespace

void pump(process::UniqueFd pipe, std::string_view prefix, const Log& log) {
    std::array<char, 8192> buffer;
    std::string pending;  // bytes of a line whose line feed has not come yet
    while (true) {
        ssize_t got = read(pipe.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        pending.append(buffer.data(), static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (auto end = pending.find('\n'); end != std::string::npos;
             end = pending.find('\n', start)) {
            push_line(std::string_view(pending).substr(start, end - start), prefix, log);
            start = end + 1;
        }
        pending.erase(0, start);
    }
    if (!pending.empty()) push_line(pending, prefix, log);
}

void start_pump(process::UniqueFd pipe, std::string prefix, Log log) {
    // The thread owns the pipe.
    (void)threads::spawn_detached(
        "scrcpy-log", [pipe = std::move(pipe), prefix = std::move(prefix),
                       log = std::move(log)]() mutable { pump(std::move(pipe), prefix, log); });
}

}  // namespace session
