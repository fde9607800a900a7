// Shared helpers of the core tests: unique temporary folders, scoped environment variables,
// files, processes and their outputs waited for within a limit, an isolated home, and the fake
// adb and scrcpy on PATH.
#pragma once

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "process.hpp"
#include "scoped_env.hpp"
#include "wait.hpp"

namespace test_support {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder (or `parent`), removed with everything in it.
class TempDir {
public:
    explicit TempDir(const fs::path& parent = fs::temp_directory_path()) {
        std::string pattern = (parent / "pocketglass-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& relative) const { return path_ / relative; }

private:
    fs::path path_;
};

using ::ScopedEnv;

// Writes a file, making its parent folders; `executable` adds the execute bits.
inline void write_file(const fs::path& path, const std::string& content, bool executable = false) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    if (executable)
        fs::permissions(path,
                        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add);
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the process has ended: no such process, or a zombie that nobody has reaped yet.
inline bool process_gone(int pid) {
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string fields[3];
    stat >> fields[0] >> fields[1] >> fields[2];
    return fields[2] == "Z";
}

// How `child` ended, once it has (its status taken through Child::wait), within `limit`. A child
// still running then is killed and reaped, and the failure says so: no test waits without end.
inline std::expected<process::ExitStatus, std::string> wait_exit(
    process::Child& child, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    if (wait_until([&] { return process_gone(child.pid()); }, {.limit = limit}))
        return child.wait();
    if (auto ended = child.try_wait(); ended && *ended) return **ended;  // reaped before
    (void)child.kill();
    (void)child.wait();
    const auto ms = limit.count();
    return std::unexpected(
        "still running after " +
        (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms") +
        ", so killed");
}

// The same as a text: "exit status: 0", "signal: 9 (SIGKILL)", or why there is no status.
inline std::string describe_exit(process::Child& child,
                                 std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto status = wait_exit(child, limit);
    return status ? status->describe() : status.error();
}

// What `fd` gives until it ends, `most` bytes have come or (with `line`) a line feed has, within
// `limit`: no test waits on an output without end. A line is read byte by byte, so that nothing
// past it is taken.
inline std::string read_fd(int fd, std::size_t most = std::string::npos,
                           std::chrono::milliseconds limit = std::chrono::seconds(30),
                           bool line = false) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + limit;
    std::string text;
    char buffer[4096];
    while (text.size() < most && !(line && text.ends_with('\n'))) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) break;
        pollfd readable{.fd = fd, .events = POLLIN};
        int ready = ::poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        std::size_t wanted = line ? 1 : std::min(sizeof buffer, most - text.size());
        ssize_t got = ::read(fd, buffer, wanted);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// The next line of `fd`, without its line feed: "" when the output ends first, or after `limit`.
inline std::string read_line(int fd, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::string line = read_fd(fd, std::string::npos, limit, true);
    if (!line.ends_with('\n')) return "";
    line.pop_back();
    return line;
}

// The fake adb and the compiled fake engine, side by side (see testing/CMakeLists.txt).
inline fs::path fake_bin_dir() { return fs::path(POCKETGLASS_TESTING_BIN_DIR) / "fake-bin"; }

// A temporary HOME (with the XDG folders inside it), so that nothing of the user's real home
// is read or written.
class IsolatedHome {
public:
    IsolatedHome()
        : home_("HOME", dir_.path().string()),
          data_("XDG_DATA_HOME", std::nullopt),
          config_("XDG_CONFIG_HOME", (dir_ / ".config").string()),
          cache_("XDG_CACHE_HOME", (dir_ / ".cache").string()) {}
    const fs::path& path() const { return dir_.path(); }
    fs::path operator/(const fs::path& relative) const { return dir_ / relative; }

private:
    TempDir dir_;
    ScopedEnv home_, data_, config_, cache_;
};

// An isolated home plus the fake tools: testing/fake-bin leads PATH, and the fakes read their
// knobs from `adb_dir()` and `scrcpy_dir()` and log their command lines there (see
// testing/README.md). The adb server counts as running, so no start-up lines are printed.
class FakeTools {
public:
    FakeTools()
        : path_("PATH", fake_bin_dir().string() + ":" + inherited_path()),
          adb_dir_("FAKE_ADB_DIR", (home_ / "fake-adb").string()),
          scrcpy_dir_("FAKE_SCRCPY_DIR", (home_ / "fake-scrcpy").string()) {
        write_file(adb_dir() / "server", "5037");
        fs::create_directories(scrcpy_dir());
    }
    fs::path home() const { return home_.path(); }
    fs::path adb_dir() const { return home_ / "fake-adb"; }
    fs::path scrcpy_dir() const { return home_ / "fake-scrcpy"; }
    fs::path phone_dir(const std::string& serial) const { return adb_dir() / "phones" / serial; }

    // One phone of the device list: serial, state, and pairs as adb shows them
    // ("product:p model:Pixel_7 device:d").
    void add_phone(const std::string& serial, const std::string& state = "device",
                   const std::string& pairs = "") {
        std::ofstream(adb_dir() / "devices", std::ios::app)
            << serial << '\t' << state << (pairs.empty() ? "" : "\t" + pairs) << '\n';
    }
    // A property for `adb -s SERIAL shell getprop KEY`.
    void set_prop(const std::string& serial, const std::string& key, const std::string& value) {
        fs::create_directories(phone_dir(serial));
        std::ofstream(phone_dir(serial) / "props", std::ios::app) << key << '=' << value << '\n';
    }
    // What `adb -s SERIAL shell <command>` prints; the command as its words joined by blanks.
    void set_shell(const std::string& serial, const std::string& command, const std::string& out) {
        write_file(phone_dir(serial) / "shell" / command, out);
    }
    // A knob file of the fake adb or scrcpy ("connect", "mdns", "mode", "reject", ...).
    void set_adb(const std::string& name, const std::string& content) {
        write_file(adb_dir() / name, content);
    }
    void set_scrcpy(const std::string& name, const std::string& content) {
        write_file(scrcpy_dir() / name, content);
    }

    // The argument vectors the fake adb was run with, oldest first.
    std::vector<std::vector<std::string>> adb_calls() const {
        std::vector<std::vector<std::string>> calls;
        for (const auto& line : lines_of(adb_dir() / "calls.log"))
            calls.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
        return calls;
    }
    // The fake scrcpy's runs: argument vector, the environment it was started with, its pid.
    struct ScrcpyCall {
        std::vector<std::string> argv;
        std::map<std::string, std::string> env;
        int pid = 0;
    };
    std::vector<ScrcpyCall> scrcpy_calls() const {
        std::vector<ScrcpyCall> calls;
        for (const auto& line : lines_of(scrcpy_dir() / "calls.log")) {
            const auto record = nlohmann::json::parse(line, nullptr, false);
            if (record.is_discarded()) continue;  // a session's record still being written
            calls.push_back({record["argv"].get<std::vector<std::string>>(),
                             record["env"].get<std::map<std::string, std::string>>(),
                             record["pid"].get<int>()});
        }
        return calls;
    }

    // The pids of the fake scrcpy's runs that received SIGINT, once per signal, oldest first.
    std::vector<int> scrcpy_interrupted() const {
        std::vector<int> pids;
        for (const auto& line : lines_of(scrcpy_dir() / "signals.log")) {
            const auto record = nlohmann::json::parse(line, nullptr, false);
            if (!record.is_discarded() && record["signal"] == "SIGINT")
                pids.push_back(record["pid"].get<int>());
        }
        return pids;
    }

private:
    static std::string inherited_path() {
        const char* path = std::getenv("PATH");
        return path ? path : "/usr/bin:/bin";
    }
    static std::vector<std::string> lines_of(const fs::path& path) {
        std::vector<std::string> out;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    IsolatedHome home_;
    ScopedEnv path_, adb_dir_, scrcpy_dir_;
};

}  // namespace test_support
