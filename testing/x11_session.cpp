// Starts and ends the private X display of a test: Xvfb, then openbox and trayer on request,
// each waited for until it is ready. Plain POSIX processes and Xlib queries.
#include "x11_session.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "wait.hpp"
#include "x11_props.hpp"

// This is the POSIX process environment that environment_with copies. It is declared here because
// the system headers need not declare it.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Generous: a loaded machine running the whole suite in parallel may be slow to start a server.
constexpr auto ready_limit = std::chrono::seconds(30);
// This is the step between tries in wait_ready. start_xvfb blocks in poll instead.
constexpr auto poll_interval = std::chrono::milliseconds(20);

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The program's path as execve wants it: found on PATH unless it names a path already.
std::optional<std::string> find_program(const std::string& name) {
    // A name with a slash, relative or absolute, is used as given and is not searched for.
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (true) {
        auto colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        // An empty PATH entry means the current directory. For example, with PATH "/a::/b" and
        // name x, the tries are /a/x, then ./x, then /b/x.
        auto candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        // The last entry has no colon after it, so once it fails the search ends.
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

// The inherited environment with the given variables replaced.
std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, std::string>>& set) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        bool replaced = false;
        // The prefix includes '=', so for HOME an entry "HOME=/root" is dropped while "HOMEDIR=/x"
        // is kept.
        for (const auto& [name, value] : set) replaced |= entry.starts_with(name + "=");
        if (!replaced) env.emplace_back(entry);
    }
    // The replacements go at the end, so each name appears once even if the inherited environment
    // lacked it.
    for (const auto& [name, value] : set) env.push_back(name + "=" + value);
    return env;
}

// The pointers point into `strings`, which must outlive the result and must not grow. The trailing
// nullptr ends the list as execve expects.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Forks and executes; `keep_fd` (when not -1) stays open across exec. Output goes to /dev/null.
std::expected<pid_t, std::string> spawn(std::vector<std::string> argv, std::vector<std::string> env,
                                        int keep_fd) {
    auto program = find_program(argv.front());
    if (!program) return std::unexpected(argv.front() + ": not found on PATH");
    // Both lists are built before fork, so the child makes only system calls until execve.
    auto c_argv = c_strings(argv);
    auto c_env = c_strings(env);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) return std::unexpected(errno_text("fork"));
    if (pid == 0) {
#ifdef __linux__
        // The child is sent SIGTERM when the thread that forked it ends. If the parent has already
        // gone before prctl took effect, getppid differs and the child quits.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
#endif
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, STDIN_FILENO);
        dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        // pipe2 set FD_CLOEXEC on this descriptor. Clearing it in the child alone keeps it open
        // across execve.
        if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
        execve(program->c_str(), c_argv.data(), c_env.data());
        // This is reached only when execve fails, and exited then reports status 127.
        _exit(127);
    }
    (void)parent;
    return pid;
}

// Nothing while the child runs; else why it is gone.
std::optional<std::string> exited(pid_t pid, const std::string& name) {
    int status = 0;
    // WNOHANG gives 0 while the child runs, and an error also gives nothing. Once the pid is
    // returned the child is reaped, so a later call does not see it again.
    if (waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
    if (WIFEXITED(status))
        return name + " exited with status " + std::to_string(WEXITSTATUS(status));
    return name + " ended by signal " + std::to_string(WTERMSIG(status));
}

void end_child(pid_t pid) {
    kill(pid, SIGTERM);
    auto reaped = [pid] {
        pid_t got = waitpid(pid, nullptr, WNOHANG);
        // ECHILD means the child was already reaped, for instance by exited, so it counts as
        // ended.
        return got == pid || (got < 0 && errno == ECHILD);
    };
    // SIGTERM gets five seconds, then SIGKILL and a blocking wait, so the destructor never returns
    // with the child unreaped.
    if (wait_until(reaped, {.limit = std::chrono::seconds(5)})) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Polls `ready` on a connection to the display until it holds, the helper dies or time runs out.
std::expected<void, std::string> wait_ready(const std::string& display_name, pid_t pid,
                                            const std::string& name,
                                            const std::function<bool(Display*)>& ready) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display) return std::unexpected("cannot connect to " + display_name);
    std::optional<std::string> gone;
    bool settled = wait_until(
        [&] {
            // Readiness is checked before death, so a helper that became ready and then quit still
            // passes this round.
            if (ready(display)) return true;
            gone = exited(pid, name);
            return gone.has_value();
        },
        {.limit = ready_limit, .interval = poll_interval});
    XCloseDisplay(display);
    // A helper's exit is reported ahead of a timeout because it tells more.
    if (gone) return std::unexpected(*gone);
    if (!settled) return std::unexpected(name + " was not ready in time");
    return {};
}

// openbox announces itself on the root window before it has finished starting, and a map
// request made in between is lost; so it counts as ready once it manages a probe window.
bool window_manager_ready(Display* display, Window& probe) {
    Window root = DefaultRootWindow(display);
    if (x11::property_values(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty())
        return false;
    // The probe is created once and kept by reference in the caller's lambda across rounds, so one
    // window is mapped and not a new one each poll.
    if (probe == None) probe = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XMapWindow(display, probe);  // again each round: an earlier request may have been lost
    XSync(display, False);
    auto clients = x11::property_values(display, root, "_NET_CLIENT_LIST", XA_WINDOW);
    if (std::find(clients.begin(), clients.end(), probe) == clients.end()) return false;
    // Once it is managed, the probe is destroyed and reset, so a later call would start with a
    // fresh window.
    XDestroyWindow(display, probe);
    XSync(display, False);
    probe = None;
    return true;
}

// start and start_tray share these arguments.
const std::vector<std::string> tray_argv{"trayer", "--edge",        "top", "--align",
                                         "right",  "--SetDockType", "true"};

bool tray_ready(Display* display) {
    Atom selection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
    return XGetSelectionOwner(display, selection) != None;
}

}  // namespace

std::expected<X11Session, std::string> X11Session::start(X11SessionOptions options) {
    X11Session session;
    // mkdtemp replaces XXXXXX in place in the string's buffer.
    std::string dir_template = (std::filesystem::temp_directory_path() / "pocketglass-x11-XXXXXX");
    if (!mkdtemp(dir_template.data())) return std::unexpected(errno_text("mkdtemp"));
    // home_ is set before Xvfb starts because Xvfb's HOME points into it. It is also set before
    // any early return, so the destructor of `session` removes the folder and ends the children
    // already started.
    session.home_ = dir_template;
    if (auto started = session.start_xvfb(options.width, options.height); !started)
        return std::unexpected(started.error());
    struct Helper {
        bool wanted;
        std::vector<std::string> argv;
        std::function<bool(Display*)> ready;
    };
    const Helper helpers[] = {
        {options.window_manager,
         {"openbox", "--sm-disable"},
         [probe = Window(None)](Display* d) mutable { return window_manager_ready(d, probe); }},
        {options.tray, tray_argv, tray_ready},
    };
    // Helpers start in array order, each waited for before the next. The destructor ends them in
    // reverse.
    for (const auto& helper : helpers) {
        if (!helper.wanted) continue;
        if (auto ready = session.start_helper(helper.argv, helper.ready); !ready)
            return std::unexpected(ready.error());
    }
    return session;
}

std::expected<void, std::string> X11Session::start_tray() {
    return start_helper(tray_argv, tray_ready);
}

std::expected<void, std::string> X11Session::start_helper(
    const std::vector<std::string>& argv, const std::function<bool(Display*)>& ready) {
    // spawn_helper records the pid before the wait, so a helper that never becomes ready is still
    // ended with the session.
    auto pid = spawn_helper(argv);
    if (!pid) return std::unexpected(pid.error());
    return wait_ready(display_, *pid, argv.front(), ready);
}

std::expected<void, std::string> X11Session::start_xvfb(int width, int height) {
    int fds[2];
    // Both ends are close-on-exec. spawn clears this only for the write end in the child, so Xvfb
    // does not inherit the read end.
    if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno_text("pipe"));
    auto screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // With -displayfd, Xvfb picks a free display number itself and writes it to the given
    // descriptor.
    auto pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                      "-nolisten", "tcp", "-noreset"},
                     environment_with({{"HOME", home_.string()}}), fds[1]);
    // Closing the write end here means a dead Xvfb gives end-of-file at once rather than a wait
    // until the deadline.
    close(fds[1]);
    if (!pid) {
        close(fds[0]);
        return std::unexpected(pid.error());
    }
    children_.push_back(*pid);
    // Xvfb writes the display number and a line feed once it accepts connections.
    std::string number;
    auto deadline = Clock::now() + ready_limit;
    // The number is read one byte at a time until the line feed. For example, "12\n" becomes
    // display ":12".
    while (number.empty() || number.back() != '\n') {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        // Each poll waits only for the time left until the shared deadline. A timeout, a poll
        // error or end-of-file all end the wait.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0 ||
            read(fds[0], &c, 1) != 1) {
            close(fds[0]);
            // If Xvfb is still running, it stays in children_ and the destructor ends it.
            return std::unexpected("Xvfb did not report a display: " +
                                   exited(*pid, "Xvfb").value_or("no answer in time"));
        }
        number += c;
    }
    close(fds[0]);
    number.pop_back();
    display_ = ":" + number;
    return {};
}

std::expected<pid_t, std::string> X11Session::spawn_helper(const std::vector<std::string>& argv) {
    auto home = home_.string();
    // Each helper runs with DISPLAY and its own private HOME and XDG folders.
    auto env = environment_with({{"DISPLAY", display_},
                                 {"HOME", home},
                                 {"XDG_CONFIG_HOME", home + "/.config"},
                                 {"XDG_CACHE_HOME", home + "/.cache"},
                                 {"XDG_DATA_HOME", home + "/.local/share"}});
    auto pid = spawn(argv, std::move(env), -1);
    // Only a successful spawn is recorded, so children_ holds only real processes.
    if (pid) children_.push_back(*pid);
    return pid;
}

void X11Session::kill_server() {
    if (children_.empty()) return;
    // The front is Xvfb because start_xvfb pushes it first. Removing it keeps the destructor from
    // ending it again, while the helpers stay recorded.
    kill(children_.front(), SIGKILL);
    waitpid(children_.front(), nullptr, 0);
    children_.erase(children_.begin());
}

X11Session::X11Session(X11Session&& other) noexcept
    : display_(std::move(other.display_)),
      children_(std::exchange(other.children_, {})),
      home_(std::exchange(other.home_, {})) {}

X11Session::~X11Session() {
    // The helpers end before the Xvfb they depend on.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) end_child(*it);
    // A moved-from session has an empty home_ and nothing to remove.
    if (!home_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
}

std::optional<unsigned long> X11Session::active_window() const {
    // Each call opens its own connection and closes it before returning.
    Display* display = XOpenDisplay(display_.c_str());
    if (!display) return std::nullopt;
    auto active =
        x11::property_values(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    XCloseDisplay(display);
    // A missing property or one holding None both give nothing.
    if (active.size() != 1 || active.front() == None) return std::nullopt;
    return active.front();
}

void X11Session::activate(unsigned long window) const {
    Display* display = XOpenDisplay(display_.c_str());
    // If the display cannot be opened, nothing is asked and nothing is reported.
    if (!display) return;
    x11::request_activation(display, window);
    XCloseDisplay(display);
}
