// The single-instance channel between real processes of the kit_instance test program.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "../../core/tests/test_support.hpp"
#include "process.hpp"
#include "wait.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// The folders of the channels: /tmp rather than TMPDIR, for a socket's path holds at most 107
// bytes, which a long TMPDIR would use up.
const fs::path short_tmp = "/tmp";

// Unique per test process, also among tests that run at the same time.
std::string channel_name() {
    static std::atomic<int> counter{0};
    return "kit-instance-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// One running kit_instance with its standard output read line by line.
class Instance {
public:
    // `env` replaces the folders given by `runtime_dir`; an empty value counts as unset.
    Instance(const std::string& name, int reopens, const fs::path& runtime_dir,
             const std::vector<std::pair<std::string, std::string>>& env = {}) {
        process::Command command{.program = fs::path(POCKETGLASS_TESTING_BIN_DIR) / "kit_instance",
                                 .args = {name, std::to_string(reopens)}};
        command.set_env("XDG_RUNTIME_DIR", runtime_dir.string());
        command.set_env("HOME", runtime_dir.string());
        command.set_env("XDG_CACHE_HOME", (runtime_dir / ".cache").string());
        command.set_env("QT_QPA_PLATFORM", "offscreen");
        for (const auto& [variable, value] : env) command.set_env(variable, value);
        auto child = process::Child::spawn(command);
        if (!child) throw std::runtime_error(child.error());
        child_.emplace(std::move(*child));
        out_ = child_->take_stdout();
        err_ = child_->take_stderr();
    }
    ~Instance() {
        if (child_ && child_->try_wait().value_or(std::nullopt) == std::nullopt) {
            (void)child_->kill();
            (void)test_support::wait_exit(*child_);
        }
    }

    // The next line, or "" when the output ends (or, in a broken run, after a long while).
    std::string line() { return test_support::read_line(out_.get()); }
    // Its exit code once it has ended; -1 for an end by a signal, or when it did not end within
    // the wait's limit (it is killed then).
    int exit_code() {
        auto status = test_support::wait_exit(*child_);
        return status && WIFEXITED(status->raw) ? WEXITSTATUS(status->raw) : -1;
    }
    // Everything written on standard error, once the process has ended.
    std::string errors() {
        (void)test_support::wait_exit(*child_);
        return test_support::read_fd(err_.get());
    }
    void crash() {
        ::kill(child_->pid(), SIGKILL);
        (void)test_support::wait_exit(*child_);
    }
    int pid() const { return child_->pid(); }

private:
    std::optional<process::Child> child_;
    process::UniqueFd out_, err_;
};

TEST(SingleInstance, LaterLaunchesHandOverToTheFirst) {
    TempDir runtime(short_tmp);
    auto name = channel_name();
    Instance first(name, 2, runtime.path());
    ASSERT_EQ(first.line(), "first");
    for (int launch = 0; launch < 2; ++launch) {
        Instance later(name, 1, runtime.path());
        EXPECT_EQ(later.line(), "handed-over");
        EXPECT_EQ(later.exit_code(), 0);
        EXPECT_EQ(first.line(), "reopened");
    }
    EXPECT_EQ(first.exit_code(), 0);  // it quits after the second re-open
    EXPECT_FALSE(fs::exists(runtime / (name + "-" + std::to_string(::getuid()) + ".socket")));
}

TEST(SingleInstance, ASocketLeftByACrashIsTakenOver) {
    TempDir runtime(short_tmp);
    auto name = channel_name();
    auto socket = runtime / (name + "-" + std::to_string(::getuid()) + ".socket");
    {
        Instance crashed(name, 1, runtime.path());
        ASSERT_EQ(crashed.line(), "first");
        crashed.crash();
    }
    ASSERT_TRUE(fs::exists(socket));  // stale: nobody listens any more
    Instance next(name, 1, runtime.path());
    EXPECT_EQ(next.line(), "first");
    Instance later(name, 1, runtime.path());
    EXPECT_EQ(later.line(), "handed-over");
    EXPECT_EQ(next.line(), "reopened");
    EXPECT_EQ(next.exit_code(), 0);
}

// Each user (here: each runtime folder) has a channel of its own; a runtime folder that others
// may write into is not used, the private folder under /tmp is.
TEST(SingleInstance, ChannelsArePerUserFolder) {
    TempDir one(short_tmp), two(short_tmp), open(short_tmp);
    ::chmod(open.path().c_str(), 0777);
    auto name = channel_name();
    Instance a(name, 1, one.path());
    Instance b(name, 1, two.path());
    EXPECT_EQ(a.line(), "first");
    EXPECT_EQ(b.line(), "first");

    auto fallback = fs::path("/tmp") / (name + "-" + std::to_string(::getuid()));
    {
        Instance c(name, 1, open.path());
        EXPECT_EQ(c.line(), "first");
        EXPECT_TRUE(fs::exists(fallback / (name + "-" + std::to_string(::getuid()) + ".lock")));
        EXPECT_EQ(fs::status(fallback).permissions() & fs::perms::all, fs::perms::owner_all);
        Instance d(name, 1, open.path());
        EXPECT_EQ(d.line(), "handed-over");
        EXPECT_EQ(c.line(), "reopened");
        EXPECT_EQ(c.exit_code(), 0);
    }
    fs::remove_all(fallback);
}

// Without a runtime folder of the user's own, a folder under /tmp that is not the user's alone
// (another user made it first, it is open to all, or it is a link) is passed over for one in
// the user's cache folder: later launches still hand over to the first.
TEST(SingleInstance, AFolderUnderTmpThatIsNotOursIsPassedOver) {
    struct Case {
        const char* name;
        // Takes the folder as said; false where this user cannot.
        std::function<bool(const fs::path& folder, const fs::path& elsewhere)> take;
    };
    const Case cases[] = {
        {"open to all",
         [](const fs::path& folder, const fs::path&) {
             fs::create_directory(folder);
             fs::permissions(folder, fs::perms::all);
             return true;
         }},
        {"a link to a private folder",
         [](const fs::path& folder, const fs::path& elsewhere) {
             fs::create_directory_symlink(elsewhere, folder);
             return true;
         }},
        {"another user's",
         [](const fs::path& folder, const fs::path&) {
             fs::create_directory(folder);
             fs::permissions(folder, fs::perms::owner_all);
             return ::chown(folder.c_str(), 65534, 65534) == 0;  // as root only
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir open(short_tmp), elsewhere;
        fs::permissions(open.path(), fs::perms::all);  // so it is no runtime folder either
        const auto name = channel_name();
        const auto uid = std::to_string(::getuid());
        struct Removed {
            fs::path path;
            ~Removed() { fs::remove_all(path); }
        } const taken{fs::path("/tmp") / (name + "-" + uid)};
        if (!c.take(taken.path, elsewhere.path())) continue;
        {
            Instance first(name, 1, open.path());
            ASSERT_EQ(first.line(), "first");
            Instance later(name, 1, open.path());
            ASSERT_EQ(later.line(), "handed-over");
            EXPECT_EQ(first.line(), "reopened");
            EXPECT_EQ(first.exit_code(), 0);
        }
        EXPECT_TRUE(fs::exists(open / ".cache" / name / (name + "-" + uid + ".lock")));
        EXPECT_EQ(fs::status(open / ".cache" / name).permissions() & fs::perms::all,
                  fs::perms::owner_all);
        EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    }
}

// A socket address holds a path of at most 107 bytes. A longer one (a long runtime folder, or the
// cache folder of a long home) still carries the request, and the socket stays in its folder.
TEST(SingleInstance, LongFolderPathsStillHandOver) {
    for (bool runtime : {true, false}) {
        SCOPED_TRACE(runtime ? "a long runtime folder" : "the cache folder of a long home");
        TempDir top;
        const auto deep = top / std::string(100, 'd');
        fs::create_directory(deep);
        fs::permissions(deep, fs::perms::owner_all);
        const auto name = channel_name();
        const auto uid = std::to_string(::getuid());
        std::vector<std::pair<std::string, std::string>> env;
        auto folder = deep;
        struct Removed {
            fs::path path;
            ~Removed() { fs::remove_all(path); }
        } const taken{runtime ? fs::path() : fs::path("/tmp") / (name + "-" + uid)};
        if (!runtime) {
            // No runtime folder, and the folder under /tmp is open to all: the cache folder it is.
            fs::create_directory(taken.path);
            fs::permissions(taken.path, fs::perms::all);
            env = {{"XDG_RUNTIME_DIR", ""}, {"HOME", deep.string()}, {"XDG_CACHE_HOME", ""}};
            folder = deep / ".cache" / name;
        }
        const auto socket = folder / (name + "-" + uid + ".socket");
        ASSERT_GE(socket.string().size(), sizeof(sockaddr_un::sun_path));

        Instance first(name, 1, deep, env);
        ASSERT_EQ(first.line(), "first");
        EXPECT_TRUE(fs::is_socket(socket));
        Instance later(name, 1, deep, env);
        EXPECT_EQ(later.line(), "handed-over");
        EXPECT_EQ(later.exit_code(), 0);
        ASSERT_EQ(first.line(), "reopened");  // else it would never quit
        EXPECT_EQ(first.exit_code(), 0);
    }
}

// A later launch that cannot give the running one its request says why and fails, rather than
// end as if it had handed over: here the running one (its lock) listens on no socket.
TEST(SingleInstance, ALaunchThatCannotHandOverSaysWhyAndFails) {
    TempDir runtime;
    const auto name = channel_name();
    const auto uid = std::to_string(::getuid());
    Instance first(name, 1, runtime.path());
    ASSERT_EQ(first.line(), "first");
    fs::remove(runtime / (name + "-" + uid + ".socket"));
    Instance later(name, 1, runtime.path());
    EXPECT_EQ(later.line(), "");
    EXPECT_EQ(later.exit_code(), 1);
    EXPECT_TRUE(later.errors().starts_with("kit_instance: cannot reach the running instance: "))
        << later.errors();
}

// Connections that send nothing are closed after a short while, and only a few wait at once: a
// flood of idle ones holds neither the first process's descriptors nor the door for a launch.
TEST(SingleInstance, IdleConnectionsAreFewAndClosedSoon) {
    TempDir runtime(short_tmp);
    auto name = channel_name();
    Instance first(name, 1, runtime.path());
    ASSERT_EQ(first.line(), "first");
    auto descriptors = [&] {
        std::error_code error;
        auto entries =
            fs::directory_iterator(fs::path("/proc") / std::to_string(first.pid()) / "fd", error);
        return std::distance(fs::begin(entries), fs::end(entries));
    };
    const auto before = descriptors();

    const auto socket_path = runtime / (name + "-" + std::to_string(::getuid()) + ".socket");
    sockaddr_un address{.sun_family = AF_UNIX};
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    std::vector<process::UniqueFd> idle;
    auto most = before;
    bool full = false;  // the queue of connections not yet taken, at the last try
    auto when_full = [&] {
        if (full) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    ASSERT_TRUE(wait_until(
        [&] {
            process::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
            full = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
            if (full) most = std::max(most, descriptors());
            else idle.push_back(std::move(fd));
            return idle.size() == 500;
        },
        {.limit = std::chrono::seconds(60), .between = when_full}))
        << idle.size() << " idle connections made";

    // Every idle connection ends; meanwhile the first process never holds more than a few.
    std::size_t ended = 0;
    wait_until(
        [&] {
            most = std::max(most, descriptors());
            ended = 0;
            for (const auto& fd : idle) {
                pollfd p{.fd = fd.get(), .events = POLLIN};
                char byte;
                if (::poll(&p, 1, 0) == 1 && ::recv(fd.get(), &byte, 1, MSG_PEEK) <= 0) ++ended;
            }
            return ended == idle.size();
        },
        {.interval = std::chrono::milliseconds(10)});
    EXPECT_EQ(ended, idle.size()) << "idle connections the first process kept open";
    EXPECT_LE(most, before + 20) << "descriptors of the first process, " << before << " before";
    wait_until([&] { return descriptors() <= before; },
               {.interval = std::chrono::milliseconds(10)});
    EXPECT_EQ(descriptors(), before);

    // A later launch still gets through.
    Instance later(name, 1, runtime.path());
    EXPECT_EQ(later.line(), "handed-over");
    EXPECT_EQ(first.line(), "reopened");
    EXPECT_EQ(first.exit_code(), 0);
}

}  // namespace
