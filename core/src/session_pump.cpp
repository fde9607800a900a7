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
    // The start of a line whose line feed has not come yet: never more than the log keeps of a
    // line and a carriage return, plus one byte that tells the line is longer.
    constexpr std::size_t pending_max = Log::line_max + 2;
    std::string pending;
    bool dropping = false;  // the current line was pushed cut; the rest of it goes
    while (true) {
        ssize_t got = read(pipe.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Only the new bytes are searched for line feeds.
        std::string_view rest(buffer.data(), static_cast<std::size_t>(got));
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::string_view part = rest.substr(0, end);
            if (!dropping) {
                pending.append(part.substr(0, pending_max - pending.size()));
                if (pending.size() == pending_max) {
                    push_line(pending, prefix, log);
                    pending.clear();
                    dropping = true;
                }
            }
            if (end == std::string_view::npos) break;
            if (!dropping) push_line(pending, prefix, log);
            pending.clear();
            dropping = false;
            rest.remove_prefix(end + 1);
        }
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
