// Whole-application tests: the real program in a process of its own on a private X display with
// a window manager and a tray, driven as a user would drive it (xdotool clicks and keys at the
// places its test probe reports, see kit/src/test_probe.hpp), talking to Debian's adb with fake
// phones or to the fake adb, and starting the fake engine.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../../core/tests/real_adb.hpp"
#include "../../core/tests/test_support.hpp"
#include "process.hpp"
#include "wait.hpp"
#include "x11_session.hpp"

namespace e2e {

namespace fs = std::filesystem;
using nlohmann::json;

// Between tries of a wait on the program: its probe and the process table are read often enough,
// and the machine is left to the program.
constexpr std::chrono::milliseconds probe_interval{20};

// Ends every process but this one whose environment holds `name`=`value`: what the program
// started (engines, tools that hang) may outlive it.
inline void end_processes_with(const std::string& name, const std::string& value) {
    const std::string wanted = name + "=" + value;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        int pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0 || pid == ::getpid()) continue;
        std::string environment = test_support::read_file(entry.path() / "environ");
        for (std::size_t start = 0; start < environment.size();) {
            auto end = environment.find('\0', start);
            if (end == std::string::npos) end = environment.size();
            if (environment.compare(start, end - start, wanted) == 0) {
                ::kill(pid, SIGKILL);
                break;
            }
            start = end + 1;
        }
    }
}

// What /proc tells of a process: its parent and its resident set's peak, in kB.
struct ProcessInfo {
    int parent = 0;
    long peak_kb = 0;
};

inline std::optional<ProcessInfo> process_info(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    if (!status) return std::nullopt;
    ProcessInfo info;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("PPid:")) info.parent = std::stoi(line.substr(5));
        if (line.starts_with("VmHWM:")) info.peak_kb = std::stol(line.substr(6));
    }
    return info;
}

// The children of `parent` whose command line holds `word`.
inline std::vector<int> children_running(int parent, const std::string& word) {
    std::vector<int> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const int pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0) continue;
        auto info = process_info(pid);
        if (!info || info->parent != parent) continue;
        std::string command = test_support::read_file(entry.path() / "cmdline");
        std::ranges::replace(command, '\0', ' ');
        if (command.find(word) != std::string::npos) found.push_back(pid);
    }
    return found;
}

// Collects what a child writes into one pipe, on a detached thread that ends with the pipe.
class PipeText {
public:
    explicit PipeText(process::UniqueFd fd) {
        std::thread([state = state_, fd = std::move(fd)] {
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;) {
                std::lock_guard lock(state->mutex);
                state->text.append(buffer, static_cast<std::size_t>(n));
            }
        }).detach();
    }
    std::string text() const {
        std::lock_guard lock(state_->mutex);
        return state_->text;
    }

private:
    struct State {
        std::mutex mutex;
        std::string text;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A phone of the fake adb that inspection, the engine and the battery read all understand.
inline void add_phone(test_support::FakeTools& tools, const std::string& serial) {
    tools.add_phone(serial, "device", "product:p model:Galaxy_S23 device:d");
    tools.set_prop(serial, "ro.product.model", "Galaxy S23");
    tools.set_prop(serial, "ro.build.version.sdk", "34");
    tools.set_prop(serial, "ro.build.version.release", "14");
}

// The pids of the engine's sessions (runs other than tool queries), oldest first.
inline std::vector<int> session_pids(const test_support::FakeTools& tools) {
    std::vector<int> pids;
    for (const auto& call : tools.scrcpy_calls())
        if (std::ranges::none_of(call.argv, [](const std::string& a) {
                return a == "--list-encoders" || a == "--version";
            }))
            pids.push_back(call.pid);
    return pids;
}

// The pids of the engine's runs that received SIGINT, in the order it came.
inline std::vector<int> interrupted_pids(const test_support::FakeTools& tools) {
    std::vector<int> pids;
    std::istringstream lines(test_support::read_file(tools.scrcpy_dir() / "signals.log"));
    for (std::string line; std::getline(lines, line);)
        if (auto record = json::parse(line, nullptr, false); record.value("signal", "") == "SIGINT")
            pids.push_back(record["pid"].get<int>());
    return pids;
}

// Texts of the probe: every text of the frame, or those under one element.
inline std::vector<std::string> texts_of(const json& probe, const std::string& id = {}) {
    const json* list = nullptr;
    if (id.empty()) list = probe.contains("texts") ? &probe["texts"] : nullptr;
    else if (probe.contains("elements") && probe["elements"].contains(id))
        list = &probe["elements"][id]["texts"];
    return list ? list->get<std::vector<std::string>>() : std::vector<std::string>{};
}

inline bool shows(const json& probe, const std::string& fragment, const std::string& id = {}) {
    for (const auto& text : texts_of(probe, id))
        if (text.find(fragment) != std::string::npos) return true;
    return false;
}

inline bool has_element(const json& probe, const std::string& id) {
    return probe.contains("elements") && probe["elements"].contains(id);
}

// Whether the window shows the whole of element `id`.
inline bool in_window(const json& probe, const std::string& id) {
    if (!has_element(probe, id)) return false;
    const json& box = probe["elements"][id]["box"];
    double x = box[0].get<double>(), y = box[1].get<double>();
    return x >= 0 && y >= 0 && x + box[2].get<double>() <= probe["size"][0].get<double>() &&
           y + box[3].get<double>() <= probe["size"][1].get<double>();
}

inline bool clickable(const json& probe, const std::string& id) {
    return has_element(probe, id) && probe["elements"][id]["clickable"].get<bool>();
}

// How the program meets the tools: Debian's adb on a private server (the test connects fake
// phones to it), or the fake adb of testing/fake-bin; the fake engine either way.
struct Tools {
    const test_support::FakeTools& fakes;
    std::optional<int> adb_port;
};

// The program, started on the test's display with the fake tools' HOME.
class Program {
public:
    // `wrapper`: a program and its arguments that run the program (it is appended).
    Program(const X11Session& x, const Tools& tools, const fs::path& scratch,
            std::vector<std::string> wrapper = {})
        : display_(x.display()), probe_file_(scratch / "probe.json") {
        fs::remove(probe_file_);  // of an earlier run in the same scratch folder
        fs::create_directories(scratch / "run");
        fs::permissions(scratch / "run", fs::perms::owner_all);
        wrapper.push_back(POCKETGLASS_PROGRAM);
        process::Command command{.program = wrapper.front(),
                                 .args = {wrapper.begin() + 1, wrapper.end()}};
        auto home = tools.fakes.home();
        command.set_env("HOME", home.string());
        command.set_env("XDG_DATA_HOME", (home / ".local/share").string());
        command.set_env("XDG_CONFIG_HOME", (home / ".config").string());
        command.set_env("XDG_CACHE_HOME", (home / ".cache").string());
        command.set_env("XDG_RUNTIME_DIR", (scratch / "run").string());
        command.set_env("FAKE_ADB_DIR", tools.fakes.adb_dir().string());
        command.set_env("FAKE_SCRCPY_DIR", tools.fakes.scrcpy_dir().string());
        command.set_env("DISPLAY", display_);
        command.set_env("QT_QPA_PLATFORM", "xcb");
        // Without a session bus Qt finds only the test's own XEmbed tray.
        command.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        command.set_env("POCKETGLASS_TEST_PROBE", probe_file_.string());
        command.set_env("POCKETGLASS_TEST_PROBE_PAUSES", "1");
        command.set_env("PATH", tool_path(tools, scratch / "bin"));
        if (tools.adb_port)
            command.set_env("ANDROID_ADB_SERVER_PORT", std::to_string(*tools.adb_port));
        auto child = process::Child::spawn(command);
        if (!child) throw std::runtime_error(child.error());
        child_.emplace(std::move(*child));
        stdout_.emplace(child_->take_stdout());
        stderr_.emplace(child_->take_stderr());
    }
    ~Program() {
        if (running()) (void)child_->kill();
        (void)test_support::wait_exit(*child_);
        end_processes_with("POCKETGLASS_TEST_PROBE", probe_file_.string());
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    int pid() const { return child_->pid(); }
    bool running() { return child_->try_wait().value_or(std::nullopt) == std::nullopt; }
    std::string errors() const { return stderr_->text(); }

    // The probe as last written; an empty object before the first frame.
    json probe() const {
        auto doc = json::parse(test_support::read_file(probe_file_), nullptr, false);
        return doc.is_object() ? doc : json::object();
    }

    // Waits until `holds` is true of the probe; the failure names `what` and what the window shows.
    template <class Holds>
    ::testing::AssertionResult wait_for(const std::string& what, Holds holds,
                                        std::chrono::seconds limit = std::chrono::seconds(60)) {
        json last;
        bool held = false;
        wait_until(
            [&] {
                last = probe();
                held = !last.empty() && holds(last);
                return held || !running();
            },
            {.limit = limit, .interval = probe_interval});
        if (held) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "never came true: " << what
               << "\nthe window shows: " << json(texts_of(last)).dump()
               << "\nstandard error: " << errors();
    }

    // Clicks the middle of element `id` once it takes clicks, and waits for its handler to run.
    ::testing::AssertionResult click(const std::string& id) {
        if (auto ready =
                wait_for("a clickable " + id, [&](const json& p) { return clickable(p, id); });
            !ready)
            return ready;
        if (auto seen = scroll_into_view(id); !seen) return seen;
        return click_at(id);
    }
    // Clicks into the text input with `placeholder` and types `text`.
    ::testing::AssertionResult type_into(const std::string& placeholder, const std::string& text) {
        auto shown = [&](const json& p) {
            return p.contains("inputs") && p["inputs"].contains(placeholder);
        };
        if (auto ready = wait_for("a text input " + placeholder, shown); !ready) return ready;
        json box = probe()["inputs"][placeholder]["box"];
        // Keys go to the focused window: the user brings it forward first rather than leave that
        // to the window manager's handling of the click.
        xdotool({"windowactivate", "--sync", window(), "mousemove", "--window", window(),
                 centre(box, 0), centre(box, 1), "click", "1"});
        xdotool({"type", "--delay", "20", text});
        return ::testing::AssertionSuccess();
    }
    // Resizes the window as the user would and waits for a frame of the new size.
    ::testing::AssertionResult resize(int width, int height) {
        xdotool({"windowsize", "--sync", window(), std::to_string(width), std::to_string(height)});
        return wait_for(fmt::format("a frame of {} × {}", width, height), [&](const json& p) {
            return p.contains("size") && p["size"][0].get<double>() == width &&
                   p["size"][1].get<double>() == height;
        });
    }
    // Presses a key combination ("ctrl+q") in the window.
    void key(const std::string& keys) {
        xdotool({"windowactivate", "--sync", window(), "key", "--clearmodifiers", keys});
    }
    // The exit status once the program has ended, within `limit`.
    std::optional<process::ExitStatus> wait_exit(std::chrono::seconds limit) {
        std::optional<process::ExitStatus> status;
        wait_until(
            [&] {
                if (auto ended = child_->try_wait(); ended && *ended) status = *ended;
                return status.has_value();
            },
            {.limit = limit, .interval = probe_interval});
        return status;
    }
    std::string window() const { return std::to_string(probe().value("window", 0L)); }

private:
    static std::string tool_path(const Tools& tools, const fs::path& bin) {
        if (!tools.adb_port) return test_support::fake_bin_dir().string() + ":/usr/bin:/bin";
        fs::create_directories(bin);
        std::error_code made_before;  // by an earlier run in the same scratch folder
        fs::create_symlink("/usr/bin/adb", bin / "adb", made_before);
        fs::create_symlink(test_support::fake_bin_dir() / "scrcpy", bin / "scrcpy", made_before);
        fs::create_symlink(test_support::fake_bin_dir() / "python3", bin / "python3", made_before);
        return bin.string() + ":/usr/bin:/bin";
    }
    static std::string centre(const json& box, int axis) {
        return std::to_string(
            static_cast<int>(box[axis].get<double>() + box[axis + 2].get<double>() / 2));
    }
    // Turns the wheel over the scrolling element around `id` until `id` is inside the window.
    ::testing::AssertionResult scroll_into_view(const std::string& id) {
        for (int turn = 0; turn < 60; ++turn) {
            json p = probe();
            const auto& box = p["elements"][id]["box"];
            double top = box[1].get<double>(), bottom = top + box[3].get<double>();
            double height = p["size"][1].get<double>();
            if (top >= 0 && bottom <= height) return ::testing::AssertionSuccess();
            const auto& area = p["elements"][scroller]["box"];
            auto frames = p.value("frames", 0L);
            xdotool({"mousemove", "--window", window(), centre(area, 0), centre(area, 1), "click",
                     bottom > height ? "5" : "4"});
            if (auto moved =
                    wait_for("a new frame after scrolling",
                             [&](const json& q) { return q.value("frames", 0L) != frames; });
                !moved)
                return moved;
        }
        return ::testing::AssertionFailure() << id << " stays outside the window";
    }
    // Clicks element `id` where the window last showed it. Should the page move under the pointer
    // before the click arrives (a session ends, a line appears), the click lands beside the
    // element; once the program has had a second to take that click, it goes where `id` is now.
    ::testing::AssertionResult click_at(const std::string& id) {
        using namespace std::chrono;
        json p = probe();
        auto before = p.value("last_click_ns", 0L);
        json box = p["elements"][id]["box"];
        auto send = [&] {
            xdotool(
                {"mousemove", "--window", window(), centre(box, 0), centre(box, 1), "click", "1"});
        };
        send();
        steady_clock::time_point moved_at{};  // when the element was first seen elsewhere; 0: not
        bool taken = false;
        std::optional<::testing::AssertionResult> unseen;  // scrolling back to it failed
        wait_until(
            [&] {
                p = probe();
                taken = p.value("last_click_ns", 0L) != before;
                if (taken || !running()) return true;
                bool moved = has_element(p, id) && p["elements"][id]["box"] != box;
                if (!moved) {
                    moved_at = {};
                } else if (moved_at == steady_clock::time_point{}) {
                    moved_at = steady_clock::now();
                } else if (steady_clock::now() - moved_at > seconds(1)) {
                    if (auto seen = scroll_into_view(id); !seen) {
                        unseen = seen;
                        return true;
                    }
                    box = probe()["elements"][id]["box"];
                    moved_at = {};
                    send();
                }
                return false;
            },
            {.limit = seconds(20), .interval = probe_interval});
        if (taken) return ::testing::AssertionSuccess();
        if (unseen) return *unseen;
        return ::testing::AssertionFailure() << "the click on " << id << " never reached a handler"
                                             << "\nthe window shows: " << json(texts_of(p)).dump()
                                             << "\nstandard error: " << errors();
    }
    void xdotool(std::vector<std::string> args) const {
        auto done = process::output_text(
            {.program = "xdotool", .args = std::move(args), .env = {{"DISPLAY", display_}}},
            std::chrono::seconds(20));
        if (!done) ADD_FAILURE() << "xdotool: " << done.error();
    }

    static constexpr const char* scroller = "content";  // the page column
    std::string display_;
    fs::path probe_file_;
    std::optional<process::Child> child_;
    std::optional<PipeText> stdout_, stderr_;
};

// A test's surroundings: the private display with openbox and trayer, the fake tools' HOME, a
// scratch folder, and on request Debian's adb with fake phones.
class WholeApp : public ::testing::Test {
protected:
    void SetUp() override {
        auto session = X11Session::start({.window_manager = true, .tray = true});
        ASSERT_TRUE(session) << session.error();
        x.emplace(std::move(*session));
    }
    void TearDown() override { program.reset(); }

    // Starts Debian's adb on a private server and fake phones of these personalities, which
    // listen at `phones->addresses` (their serials once connected).
    void serve_phones(std::vector<std::string> personalities) {
        adb.emplace();
        auto count = personalities.size();
        phones.emplace(std::move(personalities), count);
    }
    void start(std::vector<std::string> wrapper = {}) {
        std::optional<int> port;
        if (adb) port = adb->port();
        program.emplace(*x, Tools{tools, port}, scratch.path(), std::move(wrapper));
    }
    fs::path data_dir() const { return tools.home() / ".local/share/Pocketglass"; }

    std::optional<X11Session> x;
    test_support::FakeTools tools;
    test_support::TempDir scratch;
    std::optional<test_support::AdbServer> adb;
    std::optional<test_support::FakePhones> phones;
    std::optional<Program> program;
};

}  // namespace e2e
