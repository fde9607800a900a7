// Child processes: a short command run to completion with a time-out and bounded output
// (`run`, `output_text`), and a long-lived child with piped output (`Child`, used for sessions).
// POSIX underneath.
#pragma once

#include <chrono>
#include <csignal>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace process {

// A prepared command: program, arguments, and variables added to the inherited environment.
struct Command {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;

    void set_env(std::string name, std::string value);  // replaces an earlier value
};

// The most a command may write on either output, far above any answer of adb or scrcpy: a tool
// that writes more is ended rather than allowed to fill the memory.
inline constexpr std::size_t output_max = std::size_t{4} << 20;

// `run`, and then one text. Success: trimmed stdout (else trimmed stderr), which may be empty.
// Failure: that text, "command failed with {}", or the failure of `run`.
std::expected<std::string, std::string> output_text(Command command,
                                                    std::chrono::milliseconds limit,
                                                    std::size_t max_bytes = output_max);

// An owned file descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// How a child ended.
struct ExitStatus {
    int raw = 0;  // as waitpid reports it
    bool success() const;
    // "exit status: 1", "signal: 9 (SIGKILL)": the system's description of the status.
    std::string describe() const;
    bool operator==(const ExitStatus&) const = default;
};

// What becomes of a child should the program end first. Linux sends a child its parent-death
// signal when the thread that started it ends, and so when the program dies in any way, also
// without a word; the signal stays set across exec. By default a child ends with the program:
// SIGKILL from the thread that starts it, right for a child that thread waits for (a tool that
// hangs does not outlive the program). A child that outlives the call starting it comes from a
// long-lived thread (process::Launcher).
class SpawnOptions {
public:
    constexpr SpawnOptions() = default;
    // Ends with the program by `signal` (an engine gets SIGINT, so that it finishes a
    // recording). Known when building: 0 would let the child outlive the program.
    static consteval SpawnOptions ended_by(int signal) {
        if (signal <= 0) throw "a child that may outlive the program says so: may_outlive_program";
        return SpawnOptions(signal);
    }
    // No parent-death signal: the child runs on after the program. Nothing the program starts
    // may; tests ask for it to see the difference.
    static constexpr SpawnOptions may_outlive_program() { return SpawnOptions(0); }

    // 0 for none.
    constexpr int parent_death_signal() const { return signal_; }

private:
    explicit constexpr SpawnOptions(int signal) : signal_(signal) {}
    int signal_ = SIGKILL;
};

// A started child: input from /dev/null, standard output and standard error piped.
// Destroying it while the process still runs kills and reaps it, so that no path (an early
// return, an exception) leaves a child unwaited; whoever wants a gentle end asks for it first.
class Child {
public:
    static std::expected<Child, std::string> spawn(const Command& command,
                                                   SpawnOptions options = {});

    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    int pid() const { return pid_; }
    // Without blocking: the status once it has ended, nothing while it runs.
    std::expected<std::optional<ExitStatus>, std::string> try_wait();
    std::expected<ExitStatus, std::string> wait();
    // SIGKILL.
    std::expected<void, std::string> kill();
    UniqueFd take_stdout() { return std::move(stdout_); }
    UniqueFd take_stderr() { return std::move(stderr_); }

private:
    Child() = default;
    int pid_ = -1;
    std::optional<ExitStatus> status_;
    UniqueFd stdout_;
    UniqueFd stderr_;
};

// A command that ran to its end: how it ended and what it wrote on each output, as bytes.
struct Finished {
    ExitStatus status;
    std::string out;
    std::string err;
};

// Runs the command with input closed and both outputs captured, polling at most every 20 ms
// until it ends or the limit passes; should the program die meanwhile, the command ends with it.
// Fails with "timed out after {} s", with "output too large (more than {})" as soon as either
// output passes `max_bytes` (the child is then ended), or with the system's description of a
// start, wait or read error.
std::expected<Finished, std::string> run(Command command, std::chrono::milliseconds limit,
                                         std::size_t max_bytes = output_max);

}  // namespace process
