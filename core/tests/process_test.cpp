// The command runner and the session child handle, with real children started through /bin/sh.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <optional>
#include <thread>
#include <vector>

#include "process.hpp"
#include "test_support.hpp"

using namespace std::chrono_literals;
using namespace test_support;
using Outcome = std::expected<std::string, std::string>;

namespace {

process::Command sh(std::string script) {
    return {.program = "/bin/sh", .args = {"-c", std::move(script)}};
}

}  // namespace

TEST(Process, OutputTextTurnsTheOutcomeIntoOneText) {
    const std::string mib(1 << 20, 'a');
    struct Case {
        std::string script;
        Outcome expected;
    };
    const Case cases[] = {
        {"printf '  ok \\n'", "ok"},
        {"true", ""},
        {"echo out; echo err >&2", "out"},
        {"echo ' err ' >&2", "err"},
        {"echo 'bad thing' >&2; exit 1", std::unexpected("bad thing")},
        {"echo partial; exit 3", std::unexpected("partial")},
        {"exit 1", std::unexpected("command failed with exit status: 1")},
        {"kill -9 $$", std::unexpected("command failed with signal: 9 (SIGKILL)")},
        {"printf 'a\\377b'",
         "a\xEF\xBF\xBD"
         "b"},
        {"cat", ""},  // input is empty, not inherited
        // More than a pipe holds on both streams: both are drained while the child runs.
        {"head -c 1048576 /dev/zero | tr '\\0' a >&2; head -c 1048576 /dev/zero | tr '\\0' a", mib},
        // A grandchild that keeps the pipes open does not hold up the result.
        {"sleep 30 & echo started", "started"},
    };
    for (const auto& [script, expected] : cases)
        EXPECT_EQ(process::output_text(sh(script), 20s), expected) << script;
}

TEST(Process, OutputTextTimesOutKillsAndReapsTheChild) {
    TempDir dir;
    const auto pid_file = dir / "pid";
    auto outcome =
        process::output_text(sh("echo $$ > '" + pid_file.string() + "'; exec sleep 30"), 1s);
    EXPECT_EQ(outcome, Outcome(std::unexpected("timed out after 1 s")));
    const pid_t pid = std::stoi(read_file(pid_file));
    EXPECT_EQ(::kill(pid, 0), -1);  // killed and reaped: no such process any more
    EXPECT_EQ(errno, ESRCH);
}

// A tool that writes without end is ended once an output passes the bound, however it writes.
TEST(Process, OutputPastTheBoundEndsTheCommand) {
    TempDir dir;
    const auto pid_file = dir / "pid";
    const std::string noting_pid = "echo $$ > '" + pid_file.string() + "'; ";
    struct Case {
        std::string script;
        std::size_t max;
        Outcome expected;
    };
    const Case cases[] = {
        {"exec yes", process::output_max, std::unexpected("output too large (more than 4 MiB)")},
        {"exec yes >&2", process::output_max,
         std::unexpected("output too large (more than 4 MiB)")},
        {"exec yes", 65536, std::unexpected("output too large (more than 64 KiB)")},
        {"printf 0123456789; exit 0", 10, "0123456789"},
        {"printf 0123456789a; exit 0", 10,
         std::unexpected("output too large (more than 10 bytes)")},
        {"printf 0123456789 >&2; exit 3", 10, std::unexpected("0123456789")},
    };
    for (const auto& [script, max, expected] : cases) {
        std::filesystem::remove(pid_file);
        EXPECT_EQ(process::output_text(sh(noting_pid + script), 20s, max), expected) << script;
        const pid_t pid = std::stoi(read_file(pid_file));
        EXPECT_EQ(::kill(pid, 0), -1) << script;  // ended and reaped
        EXPECT_EQ(errno, ESRCH) << script;
    }
}

// Whatever way a child handle goes, the child does not stay behind: not running, not a zombie.
TEST(Process, AChildDroppedWhileItRunsIsKilledAndReaped) {
    pid_t pid = 0;
    {
        auto child = process::Child::spawn(sh("exec sleep 30"));
        ASSERT_TRUE(child) << child.error();
        pid = child->pid();
        ASSERT_EQ(child->try_wait().value(), std::nullopt);
    }
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(Process, OutputTextReportsStartFailures) {
    auto outcome = process::output_text({.program = "/nonexistent/tool"}, 5s);
    EXPECT_EQ(outcome, Outcome(std::unexpected("No such file or directory")));
    outcome = process::output_text({.program = "no-such-program-anywhere"}, 5s);
    EXPECT_EQ(outcome, Outcome(std::unexpected("No such file or directory")));
}

TEST(Process, AddedVariablesReplaceInheritedOnes) {
    ScopedEnv inherited("POCKETGLASS_INHERITED", "kept"), replaced("POCKETGLASS_REPLACED", "old");
    auto command = sh("echo \"$POCKETGLASS_INHERITED $POCKETGLASS_REPLACED $POCKETGLASS_ADDED\"");
    command.set_env("POCKETGLASS_ADDED", "first");
    command.set_env("POCKETGLASS_ADDED", "added");
    command.set_env("POCKETGLASS_REPLACED", "new");
    EXPECT_EQ(process::output_text(command, 10s), Outcome("kept new added"));
    EXPECT_EQ(command.env.size(), 2u);
}

TEST(Process, ExitStatusDescriptions) {
    struct Case {
        int raw;
        bool success;
        std::string text;
    };
    const Case cases[] = {
        {0, true, "exit status: 0"},
        {1 << 8, false, "exit status: 1"},
        {127 << 8, false, "exit status: 127"},
        {SIGKILL, false, "signal: 9 (SIGKILL)"},
        {SIGINT, false, "signal: 2 (SIGINT)"},
        {SIGSEGV | 0x80, false, "signal: 11 (SIGSEGV) (core dumped)"},
    };
    for (const auto& [raw, success, text] : cases) {
        EXPECT_EQ(process::ExitStatus{raw}.success(), success) << text;
        EXPECT_EQ(process::ExitStatus{raw}.describe(), text);
    }
}

TEST(Process, ChildPipesOutputAndReportsItsEnd) {
    auto child = process::Child::spawn(sh("echo to-out; echo to-err >&2; exit 4"));
    ASSERT_TRUE(child) << child.error();
    auto out = child->take_stdout(), err = child->take_stderr();
    EXPECT_FALSE(child->take_stdout());  // taken once
    EXPECT_EQ(read_fd(out.get()), "to-out\n");
    EXPECT_EQ(read_fd(err.get()), "to-err\n");
    auto status = wait_exit(*child);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->describe(), "exit status: 4");
    EXPECT_EQ(child->try_wait().value(), *status);
    EXPECT_TRUE(child->kill());  // already reaped: nothing to signal
}

TEST(Process, ChildRunsUntilKilled) {
    auto child = process::Child::spawn(sh("exec sleep 30"));
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(child->try_wait().value(), std::nullopt);
    ASSERT_TRUE(child->kill());
    EXPECT_EQ(describe_exit(*child), "signal: 9 (SIGKILL)");
    process::Child moved = std::move(*child);
    EXPECT_EQ(moved.try_wait()->value().describe(), "signal: 9 (SIGKILL)");
}

TEST(Process, NoPipeLeaksIntoOtherChildren) {
    auto holder = process::Child::spawn(sh("exec sleep 30"));
    ASSERT_TRUE(holder);
    auto pipe = holder->take_stdout();
    struct stat info {};
    ASSERT_EQ(::fstat(pipe.get(), &info), 0);
    const std::string inode = "pipe:[" + std::to_string(info.st_ino) + "]";

    auto listing =
        process::output_text(sh("for fd in /proc/self/fd/*; do readlink \"$fd\"; done; true"), 10s);
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_EQ(listing->find(inode), std::string::npos) << *listing;
    (void)holder->kill();
    (void)wait_exit(*holder);
}

TEST(Process, BrokenPipeIsAnErrorNotASignal) {
    ASSERT_TRUE(process::output_text(sh("true"), 10s));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    EXPECT_EQ(::write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(fds[1]);

    // Children still get the default action for SIGPIPE.
    auto mask = process::output_text(sh("grep SigIgn /proc/self/status"), 10s);
    ASSERT_TRUE(mask);
    const auto ignored =
        std::stoull(mask->substr(mask->find_first_of("0123456789abcdef")), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << *mask;
}

namespace {

// Ignores the given signals and blocks SIGUSR1 in this thread while it lives, as a program
// started in the background by a shell finds itself.
class InheritedSignalState {
public:
    explicit InheritedSignalState(std::initializer_list<int> ignored) {
        for (int signal : ignored) saved_.emplace_back(signal, ::signal(signal, SIG_IGN));
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &mask_);
    }
    ~InheritedSignalState() {
        ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
        for (auto [signal, action] : saved_) ::signal(signal, action);
    }

private:
    std::vector<std::pair<int, sighandler_t>> saved_;
    sigset_t mask_;
};

std::uint64_t mask_line(const std::string& status, const std::string& name) {
    auto at = status.find(name + ":");
    if (at == std::string::npos) throw std::runtime_error("no " + name + " in " + status);
    return std::stoull(status.substr(at + name.size() + 1), nullptr, 16);
}

}  // namespace

// SIGCHLD stays out of the ignored set: ignoring it here would reap our own children.
TEST(Process, ChildrenStartWithDefaultSignalActionsAndNothingBlocked) {
    const auto ignored = {SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGHUP};
    InheritedSignalState background(ignored);

    auto status =
        process::output_text({.program = "grep", .args = {"^Sig", "/proc/self/status"}}, 10s);
    ASSERT_TRUE(status) << status.error();
    ASSERT_EQ(mask_line(*status, "SigBlk"), 0u) << *status;
    for (int signal : ignored)
        ASSERT_EQ(mask_line(*status, "SigIgn") & (1ull << (signal - 1)), 0u) << signal << "\n"
                                                                             << *status;

    auto engine = process::Child::spawn({.program = "sleep", .args = {"30"}});
    ASSERT_TRUE(engine) << engine.error();
    ASSERT_EQ(::kill(engine->pid(), SIGINT), 0);
    EXPECT_EQ(describe_exit(*engine), "signal: 2 (SIGINT)");
}

namespace {

// What any child starts with: its outputs piped, its status, its start failures.
void starts_as_every_child_does(process::SpawnOptions options) {
    auto child = process::Child::spawn(sh("echo to-out; echo to-err >&2; exit 4"), options);
    ASSERT_TRUE(child) << child.error();
    auto out = child->take_stdout(), err = child->take_stderr();
    EXPECT_EQ(read_fd(out.get()), "to-out\n");
    EXPECT_EQ(read_fd(err.get()), "to-err\n");
    EXPECT_EQ(describe_exit(*child), "exit status: 4");

    for (const char* program : {"/nonexistent/tool", "no-such-program-anywhere"}) {
        auto missing = process::Child::spawn({.program = program}, options);
        ASSERT_FALSE(missing) << program;
        EXPECT_EQ(missing.error(), "No such file or directory") << program;
    }

    // Ignored and blocked signals do not reach the child, its input is empty, and the pipes of
    // another child do not leak into it.
    auto holder = process::Child::spawn(sh("exec sleep 30"), options);
    ASSERT_TRUE(holder) << holder.error();
    auto held = holder->take_stdout();
    struct stat info {};
    ASSERT_EQ(::fstat(held.get(), &info), 0);
    const std::string inode = "pipe:[" + std::to_string(info.st_ino) + "]";
    const auto ignored = {SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGHUP};
    InheritedSignalState background(ignored);
    auto state = process::Child::spawn(sh("grep ^Sig /proc/self/status; wc -c; for fd in "
                                          "/proc/self/fd/*; do readlink \"$fd\"; done; true"),
                                       options);
    ASSERT_TRUE(state) << state.error();
    auto state_out = state->take_stdout();
    const std::string status = read_fd(state_out.get());
    EXPECT_EQ(describe_exit(*state), "exit status: 0");
    EXPECT_EQ(mask_line(status, "SigBlk"), 0u) << status;
    for (int signal : ignored)
        EXPECT_EQ(mask_line(status, "SigIgn") & (1ull << (signal - 1)), 0u) << signal;
    EXPECT_NE(status.find("\n0\n"), std::string::npos) << "input is /dev/null:\n" << status;
    EXPECT_EQ(status.find(inode), std::string::npos) << status;
    (void)holder->kill();
    (void)wait_exit(*holder);
}

}  // namespace

// Whatever becomes of it when the program ends, a child starts the same way.
TEST(Process, EveryKindOfChildStartsTheSameWay) {
    for (const process::SpawnOptions options :
         {process::SpawnOptions{}, process::SpawnOptions::ended_by(SIGINT),
          process::SpawnOptions::may_outlive_program()})
        ASSERT_NO_FATAL_FAILURE(starts_as_every_child_does(options))
            << options.parent_death_signal();
}

// A child ends with the program unless it says otherwise: the signal comes when the thread that
// started it ends, as it does when the program dies.
TEST(Process, TheParentDeathSignalComesWhenTheStartingThreadEnds) {
    struct Case {
        process::SpawnOptions options;
        std::optional<std::string> ended;  // nothing: still running
    };
    const Case cases[] = {
        {{}, "signal: 9 (SIGKILL)"},
        {process::SpawnOptions::ended_by(SIGINT), "signal: 2 (SIGINT)"},
        {process::SpawnOptions::may_outlive_program(), std::nullopt},
    };
    for (const auto& [options, ended] : cases) {
        std::optional<process::Child> child;
        std::thread([&] {
            auto started = process::Child::spawn(sh("exec sleep 30"), options);
            if (started) child.emplace(std::move(*started));
        }).join();
        ASSERT_TRUE(child);
        if (ended) {
            EXPECT_EQ(describe_exit(*child), *ended);
            continue;
        }
        // Long enough for a signal sent when the starting thread ended to have arrived.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(child->try_wait().value(), std::nullopt);
    }
}
