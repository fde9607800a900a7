// The program's end as the desktop brings it: SIGTERM, SIGINT and SIGHUP, a display that goes
// away, and a program killed outright. The stand-in engine tells which signals it received.
#include <fmt/format.h>

#include <signal.h>
#include <string.h>

#include "e2e_support.hpp"

using namespace e2e;

namespace {

using namespace std::chrono_literals;

const std::string serial = "R58M1234";

class ProgramLife : public WholeApp {
protected:
    // Starts the program and a Mirror session of the fake phone; the engine's pid.
    int start_session() {
        start();
        const auto before = session_pids(tools).size();
        EXPECT_TRUE(program->click("start"));
        EXPECT_TRUE(program->wait_for("the session", [](const json& p) {
            return has_element(p, "stop") && shows(p, "Session started.");
        }));
        // The engine records itself as it starts; the session may count as running first.
        wait_until([&] { return session_pids(tools).size() != before; },
                   {.limit = 30s, .interval = probe_interval});
        auto pids = session_pids(tools);
        return pids.size() > before ? pids.back() : 0;
    }

    bool interrupted(int engine) const {
        return std::ranges::count(interrupted_pids(tools), engine) > 0;
    }

    // Every store in the data folder is whole, and nothing was left half-written beside it.
    void expect_stores_whole() const {
        std::size_t stores = 0;
        for (const auto& entry : fs::directory_iterator(data_dir())) {
            const auto name = entry.path().filename().string();
            EXPECT_FALSE(name.ends_with(".tmp")) << name;
            if (!name.ends_with(".json")) continue;
            ++stores;
            EXPECT_FALSE(
                json::parse(test_support::read_file(entry.path()), nullptr, false).is_discarded())
                << name;
        }
        EXPECT_NE(test_support::read_file(data_dir() / "learned-profiles.json").find(serial),
                  std::string::npos);
        EXPECT_GE(stores, 1u);
    }
};

// Each signal ends the program as Quit does: every engine is asked to stop with SIGINT and, when
// it does not within the grace period, killed; then the program ends with status 0.
TEST_F(ProgramLife, TermIntAndHupStopEverySessionAsQuitDoes) {
    add_phone(tools, serial);
    struct Case {
        int signal;
        const char* engine_mode;  // an engine that ignores SIGINT is killed after the grace
    };
    for (const Case& c : {Case{SIGTERM, "run"}, Case{SIGINT, "run"}, Case{SIGHUP, "ignore-int"}}) {
        SCOPED_TRACE(::sigabbrev_np(c.signal));
        tools.set_scrcpy("mode", c.engine_mode);
        const int engine = start_session();
        ASSERT_NE(engine, 0);
        ASSERT_EQ(::kill(program->pid(), c.signal), 0);
        auto ended = program->wait_exit(30s);
        ASSERT_TRUE(ended) << "the program ends";
        EXPECT_TRUE(ended->success()) << ended->describe();
        EXPECT_TRUE(interrupted(engine)) << "the engine was asked to stop with SIGINT";
        EXPECT_TRUE(test_support::process_gone(engine)) << "the engine ended before the program";
        expect_stores_whole();
        program.reset();
    }
}

TEST_F(ProgramLife, ALostDisplayStopsEverySessionAsQuitDoes) {
    add_phone(tools, serial);
    tools.set_scrcpy("mode", "ignore-int");
    const int engine = start_session();
    ASSERT_NE(engine, 0);
    x->kill_server();
    auto ended = program->wait_exit(30s);
    ASSERT_TRUE(ended) << "the program ends";
    EXPECT_TRUE(ended->success()) << ended->describe() << "\nstandard error: " << program->errors();
    EXPECT_TRUE(interrupted(engine)) << "the engine was asked to stop with SIGINT";
    EXPECT_TRUE(test_support::process_gone(engine)) << "the engine ended before the program";
    expect_stores_whole();
}

// Killed outright, the program cannot stop anything: the engine learns that its parent is gone
// and ends as after a Stop, so that a recording is finished properly.
TEST_F(ProgramLife, AnEngineEndsGentlyWhenTheProgramIsKilled) {
    add_phone(tools, serial);
    const int engine = start_session();
    ASSERT_NE(engine, 0);
    ASSERT_EQ(::kill(program->pid(), SIGKILL), 0);
    auto ended = program->wait_exit(30s);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->describe(), "signal: 9 (SIGKILL)");
    wait_until([&] { return interrupted(engine) && test_support::process_gone(engine); },
               {.limit = 30s, .interval = probe_interval});
    EXPECT_TRUE(interrupted(engine)) << "the engine received SIGINT";
    EXPECT_TRUE(test_support::process_gone(engine)) << "and ended";
}

}  // namespace

// Killed outright while a tool it asked hangs, the program leaves nothing running: the hung adb
// ends with it.
TEST_F(ProgramLife, AHungAdbEndsWhenTheProgramIsKilled) {
    tools.set_adb("hang", "");
    start();
    ASSERT_TRUE(program->wait_for("the window", [](const json& p) { return p.contains("size"); }));
    std::vector<int> hung;
    wait_until(
        [&] {
            hung = children_running(program->pid(), "fake-bin/adb");
            return !hung.empty();
        },
        {.limit = 30s, .interval = probe_interval});
    ASSERT_FALSE(hung.empty()) << "no adb was seen running";
    ASSERT_EQ(::kill(program->pid(), SIGKILL), 0);
    ASSERT_TRUE(program->wait_exit(30s));
    auto gone = [&] { return std::ranges::all_of(hung, test_support::process_gone); };
    wait_until(gone, {.limit = 10s, .interval = probe_interval});
    EXPECT_TRUE(gone()) << "adb still runs: " << json(hung).dump();
}
