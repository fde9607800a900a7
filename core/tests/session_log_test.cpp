// The session log: bounded, shared between copies, and silent once its lock is poisoned.
#include "session_log.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

// Reaches the log's lock so that a test can poison it the way a failing holder would.
struct LogProbe {
    // The exception leaves the scope while the guard is still held, which is how this test poisons
    // the lock. It is caught here, so only the lock's state is changed.
    static void poison(const Log& log) {
        try {
            auto guard = log.lines_->lock();
            throw std::runtime_error("failure while holding the log");
        } catch (const std::runtime_error&) {}
    }
};

namespace {

// Inclusive at both ends, and empty when from is greater than to, so numbered(1, 0) stands for no
// lines.
std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back("line " + std::to_string(i));
    return out;
}

TEST(Log, KeepsTheNewest400LinesOldestFirstAndCountsEveryPush) {
    struct Case {
        int pushed;
        int first_kept;
    };
    for (auto [pushed, first_kept] :
         {Case{0, 1}, Case{1, 1}, Case{400, 1}, Case{401, 2}, Case{1000, 601}}) {
        SCOPED_TRACE(pushed);
        Log log;
        for (const auto& line : numbered(1, pushed)) log.push(line);
        EXPECT_EQ(log.lines(), numbered(first_kept, pushed));
        EXPECT_EQ(log.pushed(), static_cast<std::uint64_t>(pushed)) << "dropped lines count";
    }
}

TEST(Log, CutsLongLinesBetweenCharacters) {
    const std::string x(Log::line_max, 'x');
    // The mark "…" is three bytes in UTF-8, so a cut line is line_max - 3 bytes of text plus the
    // mark, which is line_max bytes in all.
    const std::string kept = x.substr(0, Log::line_max - 3);  // room for the mark's three bytes
    const std::string e_acute = "\xC3\xA9";                   // two bytes
    struct Case {
        const char* name;
        std::string pushed, kept;
    };
    const Case cases[] = {
        {"at the bound", x, x},
        {"one byte over", x + "y", kept + "…"},
        {"far over", x + std::string(1 << 20, 'y'), kept + "…"},
        {"a letter across the cut", x.substr(0, Log::line_max - 4) + e_acute + x,
         x.substr(0, Log::line_max - 4) + "…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        log.push(c.pushed);
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.kept});
    }
}

// Both handles see both lines in the same order, and a newly made Log starts empty.
TEST(Log, CopiesShareOneList) {
    Log log;
    Log copy = log;
    copy.push("from the copy");
    log.push("from the original");
    EXPECT_EQ(log.lines(), copy.lines());
    EXPECT_EQ(Log().lines(), std::vector<std::string>{});
}

// After poisoning, even the line pushed before is no longer returned, the new push is dropped and
// the count reads zero.
TEST(Log, PoisonedLockDropsLinesAndReadsEmpty) {
    Log log;
    log.push("before");
    LogProbe::poison(log);
    log.push("after");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(log.pushed(), 0u);
}

}  // namespace
