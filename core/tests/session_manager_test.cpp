// The session manager against the fake engine and the fake adb: launches through the ladder,
// output into the log, stops honoured and ignored, ended sessions, recordings and profiles.
#include "session_manager.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <regex>
#include <stdexcept>

#include <fmt/format.h>

#include "paths.hpp"
#include "poison_mutex.hpp"
#include "test_support.hpp"
#include "wait.hpp"
#include "x11_session.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::FakeTools;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;

// A ladder of one: nothing to make safer.
LaunchConfig plain(const std::string& serial) {
    return {.serial = serial, .mode = Mode::Mirror, .max_size = 1280, .max_fps = 30};
}

// Physical input, controllers, 1920 / 120: a ladder of four, the first with "--keyboard=uhid".
LaunchConfig game(const std::string& serial) {
    return {.serial = serial,
            .mode = Mode::Game,
            .max_size = 1920,
            .max_fps = 120,
            .input_mode = InputMode::Physical,
            .gamepad = true};
}

// For engines that must end during their start check: on a very busy machine even a small
// program's start can take longer than the usual 0.9 s.
constexpr StartCheck patient_check{.checks = 6, .interval = std::chrono::milliseconds(500)};

// Signal 0 only checks whether the process exists. Any error other than ESRCH, such as EPERM,
// still counts as alive. A zombie also counts, so dead here means the process was also reaped.
bool alive(int pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::ranges::find(lines, line) != lines.end();
}

// Index of the first line equal to `line` from `from` on, or -1.
long position(const std::vector<std::string>& lines, const std::string& line, long from = 0) {
    // A start index lets a test require one line to come after another.
    auto it = std::find(lines.begin() + from, lines.end(), line);
    return it == lines.end() ? -1 : it - lines.begin();
}

// The sockets this process holds open, its connections to X displays among them.
std::size_t open_sockets() {
    // A descriptor closed between listing and reading gives an error and an empty target, which is
    // counted as not a socket.
    std::size_t count = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code gone;
        count += fs::read_symlink(fd.path(), gone).string().starts_with("socket:");
    }
    return count;
}

class Sessions : public testing::Test {
protected:
    // Every test starts with this phone listed in state "device". Its model and device fields are
    // what the learned profile is keyed on.
    Sessions() { tools.add_phone(serial, "device", "product:p model:Pixel_7 device:panther"); }

    // The fake engine's runs as sessions, oldest first: every run but the version queries.
    std::vector<FakeTools::ScrcpyCall> sessions_run() const {
        auto calls = tools.scrcpy_calls();
        std::erase_if(calls, [](const auto& call) { return contains(call.argv, "--version"); });
        return calls;
    }
    // Those runs once at least `count` have recorded themselves (a run records itself when it
    // starts, which on a busy machine may be after a launch returns).
    std::vector<FakeTools::ScrcpyCall> runs(std::size_t count) const {
        std::vector<FakeTools::ScrcpyCall> out;
        // Each poll reassigns out. If the wait gives up, the last, shorter list is returned, so
        // the caller's size checks fail instead of hanging.
        wait_until([&] { return (out = sessions_run()).size() >= count; });
        return out;
    }

    std::string serial = "R5CT1234ABC";
    FakeTools tools;
    Log log;
};

TEST_F(Sessions, LaunchKeepsTheEngineCopiesItsOutputAndStops) {
    // Blank and whitespace-only lines are included to check that none of them reach the log.
    tools.set_scrcpy("stdout", "first line\n\n   \nsecond line\n");
    // Standard error lines are logged with a "scrcpy: " prefix. Leading spaces are kept and the
    // trailing carriage return is not.
    tools.set_scrcpy("stderr", "  indented warning\r\n\t\n");
    SessionManager manager(log);

    auto result = manager.launch(plain(serial));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->attempt, 1u);
    EXPECT_EQ(result->attempts, 1u);
    EXPECT_FALSE(result->fell_back);
    EXPECT_TRUE(result->profile_saved);
    EXPECT_FALSE(result->profile_error);
    EXPECT_FALSE(result->recording_path);
    EXPECT_TRUE(result->command_preview.ends_with(" --shortcut-mod=lctrl,lalt"));
    EXPECT_EQ(manager.running(), std::vector<std::string>{serial});
    EXPECT_EQ(manager.config_for(serial), plain(serial));
    EXPECT_FALSE(manager.config_for("other"));

    auto engine = runs(1);
    ASSERT_EQ(engine.size(), 1u);
    EXPECT_EQ(engine[0].argv.back(), "--shortcut-mod=lctrl,lalt");
    // The engine is given the adb that the path lookup resolves, through the ADB variable.
    EXPECT_EQ(engine[0].env["ADB"], paths::resolve(Tool::Adb)->path.string());
    // Learned on the phone listed at the launch.
    const ListedAs pixel{"Pixel_7", "panther"};
    // A plain launch saves its size and fps with h264 and no audio, tied to the model and device
    // the phone was listed with.
    EXPECT_EQ(
        ProfileStore::standard()->load(serial, Mode::Mirror, pixel),
        (LearnedProfile{
            .max_size = 1280, .max_fps = 30, .codec = "h264", .audio = false, .phone = pixel}));

    ASSERT_TRUE(wait_until([&] {
        auto lines = log.lines();
        return contains(lines, "second line") && contains(lines, "scrcpy:   indented warning");
    }));
    auto lines = log.lines();
    // The attempt line comes before any engine output.
    EXPECT_EQ(lines[0], "Attempt 1/1: " + result->command_preview);
    EXPECT_TRUE(contains(lines, "scrcpy 4.1 <https://github.com/Genymobile/scrcpy>"));
    EXPECT_TRUE(contains(lines, "first line"));
    for (const auto& line : lines) {
        // Eight characters is the length of the "scrcpy: " prefix, removed so that a prefixed
        // blank line is still caught.
        auto body = line.starts_with("scrcpy: ") ? line.substr(8) : line;
        EXPECT_NE(body.find_first_not_of(" \t\r"), std::string::npos) << "blank line logged";
    }

    manager.stop(serial);
    EXPECT_FALSE(alive(engine[0].pid));
    // Asked gently first, so that the engine can finish a recording.
    EXPECT_EQ(tools.scrcpy_interrupted(), std::vector<int>{engine[0].pid});
    EXPECT_EQ(log.lines().back(), "Session stopped for " + serial + ".");
    EXPECT_TRUE(manager.running().empty());
    // Stopping a serial that has no session logs nothing.
    manager.stop(serial);  // nothing left: no second line
    EXPECT_EQ(std::ranges::count(log.lines(), "Session stopped for " + serial + "."), 1);
}

TEST_F(Sessions, AttemptThatExitsDuringItsCheckFallsBack) {
    // Attempt 1 passes --keyboard=uhid, so the fake engine rejects it and exits during its check.
    // Attempt 2 of 4 then runs with standard input and no gamepad, and that config is the one
    // kept.
    tools.set_scrcpy("reject", "--keyboard");
    SessionManager manager(log, patient_check);

    auto result = manager.launch(game(serial));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->attempt, 2u);
    EXPECT_EQ(result->attempts, 4u);
    EXPECT_TRUE(result->fell_back);
    auto kept = manager.config_for(serial);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->input_mode, InputMode::Standard);
    EXPECT_FALSE(kept->gamepad);
    ASSERT_TRUE(wait_until(
        [&] { return contains(log.lines(), "scrcpy: scrcpy: unrecognized option '--keyboard'"); }));
    auto lines = log.lines();
    auto exited = position(lines, "Attempt 1 exited immediately.");
    EXPECT_GE(exited, 0);
    // The exit of attempt 1 is logged before attempt 2 begins, and attempt 2 itself never exits.
    EXPECT_LT(exited, position(lines, "Attempt 2/4: " + result->command_preview));
    EXPECT_FALSE(contains(lines, "Attempt 2 exited immediately."));
}

TEST_F(Sessions, EveryAttemptEndingIsNoSessionStarted) {
    // H265 gives a ladder of two. Both attempts exit, so the error carries the count 2 and nothing
    // is left running.
    tools.set_scrcpy("mode", "exit");
    SessionManager manager(log, patient_check);
    auto config = plain(serial);
    config.codec = Codec::H265;  // a ladder of two

    auto result = manager.launch(config);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), LaunchError::NoSessionStarted{2});
    EXPECT_TRUE(manager.running().empty());
    auto lines = log.lines();
    EXPECT_TRUE(contains(lines, "Attempt 1 exited immediately."));
    EXPECT_TRUE(contains(lines, "Attempt 2 exited immediately."));
}

TEST_F(Sessions, EngineThatCannotStartIsLoggedForEachAttempt) {
    test_support::TempDir bin;
    // This file comes first on PATH, so it is what gets started. Starting it fails with EACCES.
    write_file(bin / "scrcpy", "not a program");  // found, but not executable
    ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
    SessionManager manager(log);
    auto config = plain(serial);
    config.codec = Codec::Av1;

    auto result = manager.launch(config);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), LaunchError::NoSessionStarted{2});
    std::vector<std::string> steps;
    // Attempt lines are cut to "Attempt N/" so the preview does not matter. "Attempt N exited
    // immediately." has no slash and stays whole.
    for (const auto& line : log.lines())
        steps.push_back(line.starts_with("Attempt ") && line.find('/') != std::string::npos
                            ? line.substr(0, 10)
                            : line);
    const std::string cannot = "Could not start scrcpy: Permission denied";
    EXPECT_EQ(steps,
              (std::vector<std::string>{"Attempt 1/", cannot, "Attempt 1 exited immediately.",
                                        "Attempt 2/", cannot, "Attempt 2 exited immediately."}));
}

TEST_F(Sessions, EngineThatEndsLaterIsClosedByRunning) {
    SessionManager manager(log);
    ASSERT_TRUE(manager.launch(plain(serial)));
    // The session ended by itself, so running() reports it as closed rather than stopped, and its
    // config is forgotten.
    tools.set_scrcpy("end", "");  // as when the phone goes away
    ASSERT_TRUE(wait_until([&] { return manager.running().empty(); }));
    EXPECT_TRUE(contains(log.lines(), "Session for " + serial + " closed."));
    EXPECT_FALSE(manager.config_for(serial));
}

TEST_F(Sessions, EngineThatCrashesMidSessionIsClosedByRunning) {
    // A core limit of zero keeps the signals below from writing core files.
    const rlimit no_core_files{0, 0};  // the engines below die the way a crash does
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core_files), 0);
    using namespace std::string_literals;
    // The s suffix keeps the NUL byte. The two invalid bytes are expected to be logged as two
    // U+FFFD characters, with the NUL kept.
    tools.set_scrcpy("stdout", "\xFF\xFEnoise\0with a NUL\n"s);
    const std::string noise_logged = "\uFFFD\uFFFDnoise\0with a NUL"s;
    SessionManager manager(log);
    const int signals[] = {SIGSEGV, SIGABRT, SIGKILL};
    for (std::size_t i = 0; i < std::size(signals); ++i) {
        ASSERT_TRUE(manager.launch(plain(serial))) << signals[i];
        // Waiting for this run's copy of the noise ensures the kill lands after its output has
        // been logged.
        ASSERT_TRUE(wait_until([&] {
            return std::ranges::count(log.lines(), noise_logged) == static_cast<long>(i + 1);
        })) << signals[i];
        ASSERT_EQ(kill(runs(i + 1).back().pid, signals[i]), 0);

        ASSERT_TRUE(wait_until([&] { return manager.running().empty(); })) << signals[i];
        EXPECT_EQ(log.lines().back(), "Session for " + serial + " closed.") << signals[i];
        EXPECT_FALSE(manager.config_for(serial)) << signals[i];
        // Stopping a session that already closed adds no line.
        manager.stop(serial);
        EXPECT_EQ(log.lines().back(), "Session for " + serial + " closed.") << signals[i];
    }
}

TEST_F(Sessions, StopIgnoredIsEndedFirmly) {
    // The fake engine ignores the interrupt, so stop waits the whole stop_grace and then kills it.
    tools.set_scrcpy("mode", "ignore-int");
    SessionManager manager(log);
    ASSERT_TRUE(manager.launch(plain(serial)));
    int pid = runs(1).back().pid;

    auto asked = std::chrono::steady_clock::now();
    manager.stop(serial);
    // Interrupted first and given the whole grace period before the hard kill.
    EXPECT_GE(std::chrono::steady_clock::now() - asked, SessionManager::stop_grace);
    EXPECT_EQ(tools.scrcpy_interrupted(), std::vector<int>{pid});
    EXPECT_FALSE(alive(pid));
    EXPECT_EQ(log.lines().back(), "Session stopped for " + serial + ".");
}

TEST_F(Sessions, RunningIsAscendingAndDestructionStopsAll) {
    // The expected order puts "A-phone" before "a-phone", so the order is by bytes, not
    // case-insensitive.
    const std::vector<std::string> serials = {"b-phone", "A-phone", "a-phone"};
    std::vector<int> pids;
    {
        // The manager is destroyed at the end of this block, and each engine is expected to be
        // dead and logged as stopped.
        SessionManager manager(log);
        for (const auto& s : serials) {
            tools.add_phone(s);
            ASSERT_TRUE(manager.launch(plain(s)));
            pids.push_back(runs(pids.size() + 1).back().pid);
        }
        EXPECT_EQ(manager.running(), (std::vector<std::string>{"A-phone", "a-phone", "b-phone"}));
    }
    for (int pid : pids) EXPECT_FALSE(alive(pid));
    for (const auto& s : serials)
        EXPECT_TRUE(contains(log.lines(), "Session stopped for " + s + "."));
}

// Xlib frees its locks as the process exits: a thread still talking to the display then would
// crash the exit. The window activation that a manager started is over once the manager is gone.
TEST_F(Sessions, WindowActivationEndsWithTheManager) {
    auto x = X11Session::start();
    ASSERT_TRUE(x) << x.error();
    ScopedEnv display("DISPLAY", x->display());
    const auto before = open_sockets();
    {
        SessionManager manager(log);
        ASSERT_TRUE(manager.launch(plain(serial)));
        // The manager's window search opens exactly one extra socket to the test display.
        ASSERT_TRUE(wait_until([&] { return open_sockets() == before + 1; }))
            << "the engine's window is looked for on the display";
    }
    // Once the manager is gone, that connection is closed again.
    EXPECT_EQ(open_sockets(), before);
}

TEST_F(Sessions, RelaunchStopsTheOlderSessionFirst) {
    SessionManager manager(log);
    ASSERT_TRUE(manager.launch(plain(serial)));
    // Relaunching the same serial first logs the old session as stopped. The new attempt line is
    // searched for only after that line.
    auto second = manager.launch(plain(serial));
    ASSERT_TRUE(second);
    auto lines = log.lines();
    auto stopped = position(lines, "Session stopped for " + serial + ".");
    ASSERT_GE(stopped, 0);
    EXPECT_GE(position(lines, "Attempt 1/1: " + second->command_preview, stopped), 0);
    auto engine = runs(2);
    ASSERT_EQ(engine.size(), 2u);
    EXPECT_FALSE(alive(engine[0].pid));
    EXPECT_EQ(manager.running(), std::vector<std::string>{serial});
}

TEST_F(Sessions, RecordingPathForANetworkPhoneAndNoneWithOtg) {
    // The address has dots and a colon, which appear as underscores in the file name checked
    // below.
    const std::string network = "192.168.1.20:5555";
    tools.add_phone(network);
    SessionManager manager(log);
    const fs::path recordings = *paths::media_root() / "Recordings";

    auto config = plain(network);
    config.record = true;
    config.record_format = RecordFormat::Mkv;
    auto result = manager.launch(config);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->recording_path);
    const auto& path = *result->recording_path;
    EXPECT_EQ(path.parent_path().parent_path(), recordings);
    EXPECT_TRUE(std::regex_match(path.parent_path().filename().string(),
                                 std::regex(R"(\d{4}-\d{2}-\d{2})")));
    // The launch creates the recording's folder before starting the engine.
    EXPECT_TRUE(fs::is_directory(path.parent_path()));
    EXPECT_TRUE(
        std::regex_match(path.filename().string(),
                         std::regex(R"(Pocketglass-\d{2}-\d{2}-\d{2}-192_168_1_20_5555\.mkv)")));
    EXPECT_TRUE(contains(runs(1).back().argv, "--record=" + path.string()));

    // Removing the recordings folder lets the test show that an OTG camera launch creates nothing,
    // even with record set.
    fs::remove_all(recordings);
    auto otg = plain(serial);
    otg.record = true;
    otg.otg = true;
    otg.mode = Mode::Camera;
    auto without = manager.launch(otg);
    ASSERT_TRUE(without);
    EXPECT_FALSE(without->recording_path);
    EXPECT_FALSE(fs::exists(recordings));
    auto last = runs(2).back();
    // No argument starting with --record is passed for the OTG launch.
    for (const auto& arg : last.argv) EXPECT_FALSE(arg.starts_with("--record"));
}

// The launch says why its settings were not kept, in the system's words.
TEST_F(Sessions, ProfileThatCannotBeSavedStillLaunches) {
    struct Case {
        std::string name;
        std::function<void(const fs::path& data)> block;
        std::string reason;
    };
    const Case cases[] = {
        {"the data folder is a file",
         [](const fs::path& data) { write_file(data, "a file where the data folder should be"); },
         "Not a directory"},
        {"the temporary file is a folder",
         [](const fs::path& data) {
             fs::create_directories(data / "learned-profiles.json.tmp" / "x");
         },
         "Is a directory"},
    };
    for (const auto& c : cases) {
        // Each case starts from a missing data folder and then blocks it in its own way.
        const fs::path data = *paths::data_dir();
        fs::remove_all(data);
        c.block(data);
        SessionManager manager(log);
        auto result = manager.launch(plain(serial));
        ASSERT_TRUE(result) << c.name;
        EXPECT_FALSE(result->profile_saved) << c.name;
        ASSERT_TRUE(result->profile_error) << c.name;
        // The reason is the system's error text for the blocked path.
        EXPECT_EQ(result->profile_error->message(), c.reason) << c.name;
        EXPECT_EQ(manager.running(), std::vector<std::string>{serial}) << c.name;
    }
}

// A damaged profile file is replaced by the launch that learns a profile, as before, but kept
// aside first, and the session log says where it went.
TEST_F(Sessions, DamagedProfileFileIsKeptAsideAndLogged) {
    const fs::path file = *paths::data_dir() / "learned-profiles.json";
    // The JSON is cut off in the middle. The launch moves it to a .broken file, logs that once,
    // and then saves a fresh profile that loads.
    write_file(file, "{\"profiles\": {\"A\\u001fmirror\": {\"maxSize\": 1");
    SessionManager manager(log);
    auto result = manager.launch(plain(serial));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->profile_saved);
    EXPECT_EQ(test_support::read_file(file.string() + ".broken"),
              "{\"profiles\": {\"A\\u001fmirror\": {\"maxSize\": 1");
    EXPECT_EQ(std::ranges::count(log.lines(), "Kept the damaged learned-profiles.json as " +
                                                  file.string() + ".broken."),
              1);
    EXPECT_TRUE(ProfileStore::standard()->load(serial, Mode::Mirror, {"Pixel_7", "panther"}));
}

TEST_F(Sessions, ChecksBeforeAnyAttempt) {
    test_support::TempDir only_adb, only_scrcpy;
    // PATH is replaced by one of these folders, so each holds only one of the two tools, plus
    // python3.
    for (const auto& [dir, tool] :
         {std::pair{&only_adb, "adb"}, std::pair{&only_scrcpy, "scrcpy"}}) {
        fs::create_symlink(test_support::fake_bin_dir() / tool, *dir / tool);
        fs::create_symlink("/usr/bin/python3", *dir / "python3");
    }
    // A file where the Recordings folder belongs makes creating the recording folder fail under
    // this home.
    write_file(tools.home() / "blocked" / "Videos" / "Pocketglass" / "Recordings", "not a folder");
    tools.add_phone("locked", "unauthorized");

    struct Case {
        const char* name;
        std::string serial;
        bool record;
        std::optional<std::string> path;  // replaces PATH
        std::optional<std::string> home;  // replaces HOME
        std::function<bool(const LaunchError&)> expected;
    };
    // Builds an exact-match check. The last case instead accepts any RecordingFolder error whose
    // text is neither empty nor "no home folder", since that text comes from the system.
    auto is = [](LaunchError e) { return [e](const LaunchError& got) { return got == e; }; };
    const Case cases[] = {
        {"adb missing",
         serial,
         false,
         only_scrcpy.path().string(),
         {},
         is(LaunchError::Adb{AdbError::AdbMissing{}})},
        {"scrcpy missing",
         serial,
         false,
         only_adb.path().string(),
         {},
         is(LaunchError::Adb{AdbError::ScrcpyMissing{}})},
        {"phone not listed", "absent", false, {}, {}, is(LaunchError::Adb{AdbError::NotListed{}})},
        {"phone not ready",
         "locked",
         false,
         {},
         {},
         is(LaunchError::Adb{AdbError::BadState{"unauthorized"}})},
        {"no home folder while recording",
         serial,
         true,
         {},
         "",
         is(LaunchError::RecordingFolder{"no home folder"})},
        {"recording folder cannot be made",
         serial,
         true,
         {},
         (tools.home() / "blocked").string(),
         [](const LaunchError& e) {
             auto folder = e.get_if<LaunchError::RecordingFolder>();
             return folder && !folder->text.empty() && folder->text != "no home folder";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ScopedEnv> path, home;
        if (c.path) path.emplace("PATH", *c.path);
        if (c.home) home.emplace("HOME", *c.home);
        auto config = plain(c.serial);
        config.record = c.record;
        SessionManager manager(log);
        auto result = manager.launch(config);
        ASSERT_FALSE(result);
        EXPECT_TRUE(c.expected(result.error()));
    }
    // All of these failures come before any attempt: no engine run and no log line.
    EXPECT_TRUE(sessions_run().empty());
    EXPECT_TRUE(log.lines().empty());
}

// An engine is asked its version once, by the first launch that would start it. One known to be
// older than 4.0 is never started, and a session of the phone is left as it was; the same file
// upgraded in place is asked again.
TEST_F(Sessions, AnEngineKnownToBeTooOldIsNotStarted) {
    TempDir bin;
    const fs::path engine = bin / "scrcpy";
    fs::copy_file(test_support::fake_bin_dir() / "scrcpy", engine);
    ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
    const auto version_queries = [&] {
        return std::ranges::count_if(tools.scrcpy_calls(), [](const auto& call) {
            return call.argv == std::vector<std::string>{"--version"};
        });
    };
    // The engine file changes in place: asked anew.
    const auto upgrade = [&](const char* version) {
        tools.set_scrcpy("version", version);
        // The modification time is moved forward one second so the file counts as changed and is
        // asked for its version again.
        fs::last_write_time(engine, fs::last_write_time(engine) + std::chrono::seconds(1));
    };
    const LaunchError too_old{LaunchError::EngineTooOld{"1.25"}};
    SessionManager manager(log);

    tools.set_scrcpy("version", "1.25");
    // Two refused launches make only one version query, so the answer is remembered while the file
    // is unchanged.
    for (int launch = 0; launch < 2; ++launch)
        EXPECT_EQ(manager.launch(plain(serial)), std::unexpected(too_old));
    EXPECT_EQ(version_queries(), 1);
    EXPECT_TRUE(sessions_run().empty());
    EXPECT_TRUE(log.lines().empty());

    upgrade("4.0");
    ASSERT_TRUE(manager.launch(plain(serial)));
    EXPECT_EQ(version_queries(), 2);
    EXPECT_EQ(runs(1).size(), 1u);

    upgrade("1.25");
    // A refused relaunch leaves the running session in place and starts nothing.
    EXPECT_EQ(manager.launch(plain(serial)), std::unexpected(too_old));
    EXPECT_EQ(manager.running(), std::vector<std::string>{serial}) << "the session is kept";
    EXPECT_EQ(sessions_run().size(), 1u);
}

// Only a version known to be too old stops a launch: an engine that names none is started.
TEST_F(Sessions, AnEngineOfUnknownVersionIsStarted) {
    // The cases are text that is not a version, empty output with success, a failing exit, and a
    // garbled answer. None of them names a version that is too old.
    for (const char* answer : {"echo 'not a version'", "true", "exit 3", "echo 'scrcpy ?'"}) {
        SCOPED_TRACE(answer);
        TempDir bin;
        write_file(
            bin / "scrcpy",
            fmt::format("#!/bin/sh\nif [ \"$1\" = --version ]; then {}; exit; fi\nexec {} \"$@\"\n",
                        answer, (test_support::fake_bin_dir() / "scrcpy").string()),
            true);
        ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
        SessionManager manager(log);
        EXPECT_TRUE(manager.launch(plain(serial)));
    }
}

TEST_F(Sessions, PoisonedLockLeavesTheSessionsAlone) {
    PoisonMutex<SessionManager> sessions(log);
    int pid = 0;
    try {
        auto guard = sessions.lock();
        ASSERT_TRUE(guard);
        ASSERT_TRUE((*guard)->launch(plain(serial)));
        pid = runs(1).back().pid;
        // Throwing while the guard is held poisons the lock. After that, both lock() and
        // try_lock() report Poisoned.
        throw std::runtime_error("a task fails while holding the sessions");
    } catch (const std::runtime_error&) {}
    for (bool wait : {true, false}) {
        auto attempt = wait ? sessions.lock() : sessions.try_lock();
        ASSERT_FALSE(attempt);
        EXPECT_EQ(attempt.error(), LockFailure::Poisoned);
    }
    // The engine started under the poisoned lock is still running, and no stop was logged for it.
    EXPECT_TRUE(alive(pid));
    EXPECT_FALSE(contains(log.lines(), "Session stopped for " + serial + "."));
}

}  // namespace
