// Child processes started as posix_spawn starts them, with an argument vector (never a shell),
// and a parent-death signal set before the exec. Every pipe is close-on-exec so that no
// descriptor leaks into another child; input comes from /dev/null.
#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "text.hpp"

extern char** environ;

namespace process {
namespace {

std::string system_message(int error) { return std::system_category().message(error); }

// A child that exits while we write to its pipe must not take us down with SIGPIPE; the write
// fails with EPIPE instead. Children get the default action back (see spawn).
void ignore_sigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

// The inherited environment with the command's variables replacing or added to it.
std::vector<std::string> environment_for(const Command& command) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text = *entry;
        std::string_view name = text.substr(0, text.find('='));
        const bool replaced = std::ranges::any_of(
            command.env, [&](const auto& variable) { return variable.first == name; });
        if (!replaced) entries.emplace_back(text);
    }
    for (const auto& [name, value] : command.env) entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::expected<std::pair<UniqueFd, UniqueFd>, std::string> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(system_message(errno));
    return std::pair{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Signal state a child starts with: nothing blocked, and the signals we may ignore or that our
// own starter may have ignored (a program started with `&` ignores SIGINT) back to their default
// action, so that "kill -INT" still ends an engine and a closed pipe still ends a writer.
constexpr std::array default_in_child{SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGHUP, SIGCHLD};

// Ends a child that could not run its program, telling the parent why.
[[noreturn]] void fail_child(int report) {
    const int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

// The child's side of a start: until the exec it shares our memory, so only system calls, and
// nothing written that we read. A failed exec sends its errno through `report`. The parent-death
// signal (none when 0) is why it is not posix_spawn, which cannot set one.
[[noreturn]] void exec_child(char* const argv[], char* const envp[], int stdout_fd, int stderr_fd,
                             int death_signal, pid_t parent, int report) {
    if (death_signal != 0) {
        if (::prctl(PR_SET_PDEATHSIG, death_signal) != 0) fail_child(report);
        if (::getppid() != parent) ::_exit(127);  // gone before the signal was set
    }
    // Our handlers must not run in the child: caught signals go back to their default action.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        const bool caught = current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
        if (caught || std::ranges::find(default_in_child, signal) != default_in_child.end())
            ::sigaction(signal, &default_action, nullptr);
    }
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(stdout_fd, STDOUT_FILENO) < 0 ||
        ::dup2(stderr_fd, STDERR_FILENO) < 0)
        fail_child(report);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Searches PATH only for a bare name, as posix_spawnp does.
    ::execvpe(argv[0], argv, envp);
    fail_child(report);
}

// What a child started by `start_process` needs, in memory it shares with us.
struct ChildStart {
    char* const* argv;
    char* const* envp;
    int stdout_fd, stderr_fd, death_signal;
    pid_t parent;
    int report;
};

int start_child(void* start) {
    const auto& s = *static_cast<const ChildStart*>(start);
    exec_child(s.argv, s.envp, s.stdout_fd, s.stderr_fd, s.death_signal, s.parent, s.report);
}

// Starts the child as posix_spawn does, sharing our memory on a stack of its own while we wait
// for its exec: a fork would copy the page tables of the whole program for every command. The
// error is the start's, as posix_spawn would give it.
std::expected<pid_t, std::string> start_process(char* const argv[], char* const envp[],
                                                int stdout_fd, int stderr_fd, int death_signal) {
    auto report = make_pipe();
    if (!report) return std::unexpected(report.error());
    // Room for the exec's search of PATH and its copy of the arguments for a script.
    std::size_t arguments = 0;
    while (argv[arguments] != nullptr) ++arguments;
    const std::size_t stack_size = (std::size_t{64} << 10) + (arguments + 2) * sizeof(char*);
    // From the heap, which the address sanitizer of a test build knows afresh at each start.
    auto stack = std::make_unique_for_overwrite<std::byte[]>(stack_size);
    // It grows down from its top, which must be 16-byte aligned.
    auto* top = reinterpret_cast<std::byte*>(
        reinterpret_cast<std::uintptr_t>(stack.get() + stack_size) & ~std::uintptr_t{15});
    ChildStart start{argv,         envp,       stdout_fd,           stderr_fd,
                     death_signal, ::getpid(), report->second.get()};
    // Every signal stays blocked from the start until the child has reset its handlers: none
    // may run in the child on our memory.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer cannot follow a child that runs on our memory: its build forks.
    const pid_t pid = ::fork();
    if (pid == 0) start_child(&start);
#else
    const pid_t pid = ::clone(start_child, top, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
#endif
    const int start_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) return std::unexpected(system_message(start_error));
    report->second = UniqueFd();
    int exec_error = 0;
    ssize_t got = 0;
    do got = ::read(report->first.get(), &exec_error, sizeof exec_error);
    while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof exec_error)) return pid;  // closed by a good exec
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    return std::unexpected(system_message(exec_error));
}

std::string_view signal_name(int signal) {
    static constexpr std::array<std::pair<int, std::string_view>, 17> names{{
        {SIGHUP, "SIGHUP"},
        {SIGINT, "SIGINT"},
        {SIGQUIT, "SIGQUIT"},
        {SIGILL, "SIGILL"},
        {SIGTRAP, "SIGTRAP"},
        {SIGABRT, "SIGABRT"},
        {SIGBUS, "SIGBUS"},
        {SIGFPE, "SIGFPE"},
        {SIGKILL, "SIGKILL"},
        {SIGUSR1, "SIGUSR1"},
        {SIGSEGV, "SIGSEGV"},
        {SIGUSR2, "SIGUSR2"},
        {SIGPIPE, "SIGPIPE"},
        {SIGALRM, "SIGALRM"},
        {SIGTERM, "SIGTERM"},
        {SIGCHLD, "SIGCHLD"},
        {SIGSYS, "SIGSYS"},
    }};
    for (const auto& [number, name] : names)
        if (number == signal) return name;
    return {};
}

// One captured output of `run`: read without blocking while the child runs, so a child that
// writes more than a pipe holds never stalls, and never more than one byte past the limit, so
// that a child that writes without end cannot fill the memory.
struct Capture {
    UniqueFd fd;
    std::size_t limit = output_max;
    std::string bytes;
    std::optional<std::string> error;

    bool too_large() const { return bytes.size() > limit; }

    // Reads what is there now; closes the pipe at its end or on an error.
    void drain() {
        std::array<char, 65536> buffer;
        while (fd && !too_large()) {
            const std::size_t room = std::min(buffer.size(), limit + 1 - bytes.size());
            const ssize_t got = ::read(fd.get(), buffer.data(), room);
            if (got > 0) {
                bytes.append(buffer.data(), static_cast<std::size_t>(got));
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            } else {
                if (got < 0) error = system_message(errno);
                fd = UniqueFd();
            }
        }
    }
};

bool set_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Waits up to `limit` for output and takes it. With both pipes closed there is nothing to wake
// on, so it sleeps `idle` instead.
void await_output(Capture& out, Capture& err, std::chrono::milliseconds limit,
                  std::chrono::microseconds idle) {
    std::array<pollfd, 2> fds{};
    nfds_t count = 0;
    for (Capture* capture : {&out, &err})
        if (capture->fd) fds[count++] = {capture->fd.get(), POLLIN, 0};
    if (count == 0) {
        std::this_thread::sleep_for(std::min<std::chrono::microseconds>(limit, idle));
        return;
    }
    if (::poll(fds.data(), count, static_cast<int>(limit.count())) > 0) {
        out.drain();
        err.drain();
    }
}

// "4 MiB", "64 KiB", "100 bytes".
std::string describe_size(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return fmt::format("{} KiB", bytes >> 10);
    return fmt::format("{} bytes", bytes);
}

// Ends a child that must not run on, and waits for it.
void end(Child& child) {
    (void)child.kill();
    (void)child.wait();
}

std::string decoded_trimmed(const std::string& bytes) {
    return std::string(text::trim(text::decode_lossy(bytes)));
}

}  // namespace

void Command::set_env(std::string name, std::string value) {
    std::erase_if(env, [&](const auto& variable) { return variable.first == name; });
    env.emplace_back(std::move(name), std::move(value));
}

std::expected<Finished, std::string> run(Command command, std::chrono::milliseconds limit,
                                         std::size_t max_bytes) {
    using namespace std::chrono_literals;
    constexpr auto poll_interval = 20ms;

    // Every way out of this call ends or reaps the child first.
    auto child = Child::spawn(command);
    if (!child) return std::unexpected(child.error());
    Capture out{child->take_stdout(), max_bytes}, err{child->take_stderr(), max_bytes};
    for (Capture* capture : {&out, &err})
        if (!set_nonblocking(capture->fd.get())) return std::unexpected(system_message(errno));
    auto too_large = [&]() -> std::optional<std::string> {
        if (!out.too_large() && !err.too_large()) return std::nullopt;
        return fmt::format("output too large (more than {})", describe_size(max_bytes));
    };

    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Both pipes close a moment before the child can be reaped, so the first look after that
    // comes soon; the pause grows while a child that closed its outputs runs on.
    std::chrono::microseconds idle = 100us;
    while (true) {
        auto status = child->try_wait();
        if (!status) return std::unexpected(status.error());
        if (*status) {
            // What the child wrote is in the pipes now; a grandchild holding them open must
            // not keep us waiting, so take only what is there.
            out.drain();
            err.drain();
            if (auto failure = too_large()) return std::unexpected(std::move(*failure));
            for (const Capture* capture : {&out, &err})
                if (capture->error) return std::unexpected(*capture->error);
            return Finished{**status, std::move(out.bytes), std::move(err.bytes)};
        }
        if (auto failure = too_large()) {
            end(*child);
            return std::unexpected(std::move(*failure));
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            end(*child);
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
            return std::unexpected(fmt::format("timed out after {} s", seconds.count()));
        }
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        await_output(out, err, std::min<std::chrono::milliseconds>(poll_interval, remaining), idle);
        if (!out.fd && !err.fd) idle = std::min<std::chrono::microseconds>(idle * 2, poll_interval);
    }
}

std::expected<std::string, std::string> output_text(Command command,
                                                    std::chrono::milliseconds limit,
                                                    std::size_t max_bytes) {
    auto finished = run(std::move(command), limit, max_bytes);
    if (!finished) return std::unexpected(std::move(finished.error()));
    std::string text = decoded_trimmed(finished->out);
    if (text.empty()) text = decoded_trimmed(finished->err);
    if (finished->status.success()) return text;
    if (!text.empty()) return std::unexpected(std::move(text));
    return std::unexpected(fmt::format("command failed with {}", finished->status.describe()));
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

bool ExitStatus::success() const { return WIFEXITED(raw) && WEXITSTATUS(raw) == 0; }

std::string ExitStatus::describe() const {
    if (WIFEXITED(raw)) return fmt::format("exit status: {}", WEXITSTATUS(raw));
    if (WIFSIGNALED(raw)) {
        const int signal = WTERMSIG(raw);
        std::string text = fmt::format("signal: {}", signal);
        if (auto name = signal_name(signal); !name.empty()) text += fmt::format(" ({})", name);
        if (WCOREDUMP(raw)) text += " (core dumped)";
        return text;
    }
    return fmt::format("unrecognised wait status: {} {:#x}", raw, raw);
}

std::expected<Child, std::string> Child::spawn(const Command& command, SpawnOptions options) {
    ignore_sigpipe();
    auto out = make_pipe();
    if (!out) return std::unexpected(out.error());
    auto err = make_pipe();
    if (!err) return std::unexpected(err.error());

    std::vector<std::string> argv_texts{command.program.string()};
    argv_texts.insert(argv_texts.end(), command.args.begin(), command.args.end());
    std::vector<std::string> env_texts = environment_for(command);
    auto argv = pointers_to(argv_texts);
    auto envp = pointers_to(env_texts);

    auto pid = start_process(argv.data(), envp.data(), out->second.get(), err->second.get(),
                             options.parent_death_signal());
    if (!pid) return std::unexpected(pid.error());
    Child child;
    child.pid_ = *pid;
    child.stdout_ = std::move(out->first);
    child.stderr_ = std::move(err->first);
    return child;
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      status_(std::exchange(other.status_, std::nullopt)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        Child old(std::move(*this));
        pid_ = std::exchange(other.pid_, -1);
        status_ = std::exchange(other.status_, std::nullopt);
        stdout_ = std::move(other.stdout_);
        stderr_ = std::move(other.stderr_);
    }
    return *this;
}

Child::~Child() {
    if (pid_ <= 0 || status_) return;
    // Only a child known to run is killed: one that cannot be asked about may no longer be ours.
    if (auto ended = try_wait(); !ended || *ended) return;
    end(*this);
}

std::expected<std::optional<ExitStatus>, std::string> Child::try_wait() {
    if (status_) return status_;
    int raw = 0;
    while (true) {
        const pid_t result = ::waitpid(pid_, &raw, WNOHANG);
        if (result == 0) return std::nullopt;
        if (result == pid_) {
            status_ = ExitStatus{raw};
            return status_;
        }
        if (errno != EINTR) return std::unexpected(system_message(errno));
    }
}

std::expected<ExitStatus, std::string> Child::wait() {
    if (status_) return *status_;
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) != pid_)
        if (errno != EINTR) return std::unexpected(system_message(errno));
    status_ = ExitStatus{raw};
    return *status_;
}

std::expected<void, std::string> Child::kill() {
    // Once reaped, the pid may belong to someone else: never signal it.
    if (status_) return {};
    if (::kill(pid_, SIGKILL) != 0) return std::unexpected(system_message(errno));
    return {};
}

}  // namespace process
