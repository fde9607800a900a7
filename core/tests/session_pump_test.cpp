// The engine's output copier: lines into the log, blank ones skipped, prefix kept verbatim.
#include "session_pump.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

// Feeds `bytes` through a real pipe into session::pump and gives what the log holds after.
std::vector<std::string> pumped(const std::string& bytes, const std::string& prefix) {
    // The pipe's write end goes to a writer thread while this thread reads in session::pump, so
    // inputs far larger than a pipe's buffer (8 MiB below) cannot block before pump starts
    // reading.
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    std::thread writer([fd = fds[1], &bytes] {
        std::size_t done = 0;
        while (done < bytes.size()) {
            auto n = write(fd, bytes.data() + done, bytes.size() - done);
            // A failed or zero-length write ends the loop instead of retrying, so the thread
            // always reaches the close.
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        // Closing the write end is the end of input that pump sees; the cases whose last line has
        // no line feed depend on it.
        close(fd);
    });
    Log log;
    session::pump(process::UniqueFd(fds[0]), prefix, log);
    // The join comes after pump returns; `bytes` is captured by reference and stays alive until
    // then.
    writer.join();
    return log.lines();
}

using Lines = std::vector<std::string>;

TEST(SessionPump, CopiesLines) {
    const std::string long_line(20000, 'x');  // spans several reads of the buffer
    // A cut line is line_max bytes in all: line_max - 3 x's plus the three UTF-8 bytes of the
    // ellipsis.
    const std::string cut = std::string(Log::line_max - 3, 'x') + "…";
    const std::string endless(8 << 20, 'x');  // a line feed comes late, or never
    struct Case {
        const char* name;
        std::string input;
        std::string prefix;
        Lines expected;
    };
    // With the 8-byte prefix "scrcpy: ", the expected line drops 8 x's from cut, so prefix and
    // text together stay at line_max; a line of exactly line_max bytes before "\r\n" is kept
    // whole, so the bound is inclusive and the carriage return is not counted.
    const Case cases[] = {
        {"plain", "one\ntwo\n", "", {"one", "two"}},
        {"last line without line feed", "one\ntwo", "", {"one", "two"}},
        {"carriage returns", "one\r\ntwo\r\n", "", {"one", "two"}},
        {"blank and white-space lines skipped", "\n  \n\t\r\none\n \xe2\x80\x83\n", "", {"one"}},
        {"stderr prefix keeps leading blanks",
         "  indented\nplain\n",
         "scrcpy: ",
         {"scrcpy:   indented", "scrcpy: plain"}},
        {"invalid UTF-8 replaced", "bad \xff byte\n", "", {"bad \xef\xbf\xbd byte"}},
        {"long line cut", long_line + "\nend", "", {cut, "end"}},
        {"prefix counts", long_line + "\n", "scrcpy: ", {"scrcpy: " + cut.substr(8)}},
        {"line at the bound whole",
         std::string(Log::line_max, 'x') + "\r\n",
         "",
         {std::string(Log::line_max, 'x')}},
        {"no line feed for long", endless + "\nend\n", "", {cut, "end"}},
        {"no line feed ever", endless, "", {cut}},
        {"nothing", "", "scrcpy: ", {}},
    };
    for (const auto& c : cases) {
        // Names the failing case in the message of any expectation that fails inside this
        // iteration.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pumped(c.input, c.prefix), c.expected);
    }
}

}  // namespace
