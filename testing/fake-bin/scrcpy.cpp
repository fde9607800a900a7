// Fake scrcpy for tests: checks its options as the real engine does, prints its banner and, as a
// session, stays up until SIGINT. Driven by files in the folder FAKE_SCRCPY_DIR; every knob is
// documented in testing/README.md.
//
// A compiled program rather than a script: the session manager counts an engine that is still
// running after its start check as started, so a run that refuses its options must end within
// that check however busy the machine is. An interpreter's start alone can take longer than
// that on a loaded machine; this program's work before it refuses is a few system calls.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

using Version = std::vector<int>;

enum class Takes { Nothing, Value, OptionalValue };

// Long options of the newest engine and whether they take a value.
const std::map<std::string, Takes, std::less<>>& options_known() {
    using enum Takes;
    static const std::map<std::string, Takes, std::less<>> known = {
        {"always-on-top", Nothing},
        {"angle", Value},
        {"audio-bit-rate", Value},
        {"audio-buffer", Value},
        {"audio-codec", Value},
        {"audio-codec-options", Value},
        {"audio-dup", Nothing},
        {"audio-encoder", Value},
        {"audio-output-buffer", Value},
        {"audio-source", Value},
        {"camera-ar", Value},
        {"camera-facing", Value},
        {"camera-fps", Value},
        {"camera-high-speed", Nothing},
        {"camera-id", Value},
        {"camera-size", Value},
        {"camera-torch", Nothing},
        {"capture-orientation", Value},
        {"crop", Value},
        {"disable-screensaver", Nothing},
        {"display-id", Value},
        {"display-ime-policy", Value},
        {"display-orientation", Value},
        {"flex-display", Nothing},
        {"force-adb-forward", Nothing},
        {"fullscreen", Nothing},
        {"gamepad", Value},
        {"help", Nothing},
        {"keep-active", Nothing},
        {"keyboard", Value},
        {"kill-adb-on-close", Nothing},
        {"legacy-paste", Nothing},
        {"list-apps", Nothing},
        {"list-camera-sizes", Nothing},
        {"list-cameras", Nothing},
        {"list-displays", Nothing},
        {"list-encoders", Nothing},
        {"max-fps", Value},
        {"max-size", Value},
        {"mouse", Value},
        {"mouse-bind", Value},
        {"new-display", OptionalValue},
        {"no-audio", Nothing},
        {"no-audio-playback", Nothing},
        {"no-cleanup", Nothing},
        {"no-clipboard-autosync", Nothing},
        {"no-control", Nothing},
        {"no-downsize-on-error", Nothing},
        {"no-key-repeat", Nothing},
        {"no-mipmaps", Nothing},
        {"no-mouse-hover", Nothing},
        {"no-playback", Nothing},
        {"no-power-on", Nothing},
        {"no-video", Nothing},
        {"no-video-playback", Nothing},
        {"no-window", Nothing},
        {"otg", Nothing},
        {"pause-on-exit", OptionalValue},
        {"power-off-on-close", Nothing},
        {"prefer-text", Nothing},
        {"print-fps", Nothing},
        {"push-target", Value},
        {"raw-key-events", Nothing},
        {"record", Value},
        {"record-format", Value},
        {"record-orientation", Value},
        {"render-driver", Value},
        {"require-audio", Nothing},
        {"screen-off-timeout", Value},
        {"select-tcpip", Nothing},
        {"select-usb", Nothing},
        {"serial", Value},
        {"shortcut-mod", Value},
        {"show-touches", Nothing},
        {"start-app", Value},
        {"stay-awake", Nothing},
        {"tcpip", OptionalValue},
        {"time-limit", Value},
        {"tunnel-host", Value},
        {"tunnel-port", Value},
        {"turn-screen-off", Nothing},
        {"v4l2-buffer", Value},
        {"v4l2-sink", Value},
        {"verbosity", Value},
        {"version", Nothing},
        {"video-bit-rate", Value},
        {"video-buffer", Value},
        {"video-codec", Value},
        {"video-codec-options", Value},
        {"video-encoder", Value},
        {"video-source", Value},
        {"window-borderless", Nothing},
        {"window-height", Value},
        {"window-title", Value},
        {"window-width", Value},
        {"window-x", Value},
        {"window-y", Value},
    };
    return known;
}

// The engine version that brought each option newer than 2.0.
Version since(std::string_view name) {
    static const std::map<std::string, Version, std::less<>> versions = {
        {"keep-active", {4, 0}},  {"flex-display", {4, 0}},
        {"camera-torch", {4, 0}}, {"display-ime-policy", {3, 2}},
        {"new-display", {3, 0}},  {"keyboard", {2, 4}},
        {"mouse", {2, 4}},        {"gamepad", {2, 7}},
        {"camera-ar", {2, 2}},    {"camera-facing", {2, 2}},
        {"camera-fps", {2, 2}},   {"camera-high-speed", {2, 2}},
        {"camera-id", {2, 2}},    {"camera-size", {2, 2}},
        {"list-cameras", {2, 2}}, {"list-camera-sizes", {2, 2}},
        {"video-source", {2, 2}}, {"time-limit", {2, 1}},
        {"no-window", {2, 5}},
    };
    auto found = versions.find(name);
    return found == versions.end() ? Version{0, 0} : found->second;
}

const std::map<std::string, std::string, std::less<>> short_options = {
    {"-s", "serial"},       {"-m", "max-size"},   {"-b", "video-bit-rate"},
    {"-f", "fullscreen"},   {"-w", "stay-awake"}, {"-S", "turn-screen-off"},
    {"-t", "show-touches"}, {"-K", "keyboard"},   {"-M", "mouse"},
    {"-G", "gamepad"},      {"-r", "record"},     {"-n", "no-control"},
    {"-V", "verbosity"},    {"-h", "help"},       {"-v", "version"},
    {"-e", "select-tcpip"}, {"-d", "select-usb"}};
// Short forms of options with a value that take none: they mean this value.
const std::map<std::string, std::string, std::less<>> short_flags = {
    {"-K", "uhid"}, {"-M", "uhid"}, {"-G", "uhid"}};

constexpr std::string_view default_encoders =
    "[server] INFO: List of video encoders:\n"
    "    --video-codec=h264 --video-encoder=c2.qti.avc.encoder             (hw) [vendor]\n"
    "    --video-codec=h265 --video-encoder=c2.android.hevc.encoder        (sw)\n"
    "[server] INFO: List of audio encoders:\n"
    "    --audio-codec=opus --audio-encoder=c2.android.opus.encoder        (sw)\n";

const char* state_dir() {
    const char* dir = std::getenv("FAKE_SCRCPY_DIR");
    return dir && *dir ? dir : nullptr;
}

// A knob file's bytes; nothing when it is not a regular file.
std::optional<std::string> knob(std::string_view name) {
    const char* dir = state_dir();
    if (!dir) return std::nullopt;
    const std::string path = std::string(dir) + "/" + std::string(name);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[8192];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

// A knob as text, blanks around it taken off.
std::string knob_text(std::string_view name, std::string_view fallback) {
    auto bytes = knob(name);
    return bytes ? trimmed(*bytes) : std::string(fallback);
}

// False when the reader went away (or another error stopped it).
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Appends one line to a log of the knob folder in one write, so that concurrent runs and a
// reader never see half of it.
void append_log(std::string_view name, const std::string& line) {
    const char* dir = state_dir();
    if (!dir) return;
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    const std::string path = std::string(dir) + "/" + std::string(name);
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    write_all(fd, line);
    ::close(fd);
}

[[noreturn]] void fail(const std::string& message) {
    write_all(STDERR_FILENO, message + "\n");
    std::exit(1);
}

std::string engine_version_text() { return knob_text("version", "4.1"); }

// The first two numbers of the version, compared as the engine's releases are.
Version engine_version() {
    Version parts;
    std::istringstream text(engine_version_text());
    for (std::string part; parts.size() < 2 && std::getline(text, part, '.');) {
        int number = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (error != std::errc{} || end != part.data() + part.size())
            fail("fake scrcpy: bad version knob: " + engine_version_text());
        parts.push_back(number);
    }
    return parts;
}

std::string banner() {
    return "scrcpy " + engine_version_text() + " <https://github.com/Genymobile/scrcpy>\n";
}

// The signals log and its line, made before the handler is set: a handler may only make system
// calls.
std::string signal_log, signal_line;
bool ignore_interrupt = false;

void interrupted(int) {
    if (!signal_log.empty()) {
        int fd = ::open(signal_log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!::write(fd, signal_line.data(), signal_line.size());
            ::close(fd);
        }
    }
    if (!ignore_interrupt) ::_exit(0);
}

// Set before anything is printed, so a caller that saw the banner may send SIGINT. Every SIGINT
// is recorded, also one that is ignored.
void handle_interrupt() {
    ignore_interrupt = knob_text("mode", "run") == "ignore-int";
    if (const char* dir = state_dir()) signal_log = std::string(dir) + "/signals.log";
    signal_line = nlohmann::json{{"pid", ::getpid()}, {"signal", "SIGINT"}}.dump() + "\n";
    struct sigaction action {};
    action.sa_handler = interrupted;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
}

std::string json_line(const nlohmann::json& record) {
    return record.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + "\n";
}

void log_call(const std::vector<std::string>& argv) {
    nlohmann::json env = nlohmann::json::object();
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        env[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
    }
    append_log("calls.log", json_line({{"argv", argv}, {"env", env}, {"pid", ::getpid()}}));
}

using Options = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Options as (name, value) pairs, or the engine's complaint and exit 1.
Options parse(std::vector<std::string> args) {
    std::vector<std::string> rejected;
    std::istringstream words(knob_text("reject", ""));
    for (std::string word; words >> word;) rejected.push_back(word);
    auto is_rejected = [&](const std::string& word) {
        return std::ranges::count(rejected, word) > 0;
    };

    Options options;
    std::size_t next = 0;
    auto take_value = [&]() -> std::optional<std::string> {
        if (next == args.size()) return std::nullopt;
        return args[next++];
    };
    while (next < args.size()) {
        const std::string arg = args[next++];
        const std::string before_equals = arg.substr(0, arg.find('='));
        if (is_rejected(arg) || is_rejected(before_equals))
            fail("scrcpy: unrecognized option '" + before_equals + "'");
        if (auto short_name = short_options.find(arg); short_name != short_options.end()) {
            const std::string& name = short_name->second;
            if (options_known().at(name) != Takes::Value) {
                options.emplace_back(name, std::nullopt);
            } else if (auto flag = short_flags.find(arg); flag != short_flags.end()) {
                options.emplace_back(name, flag->second);
            } else {
                auto value = take_value();
                if (!value) fail("scrcpy: option requires an argument -- '" + arg.substr(1) + "'");
                options.emplace_back(name, *value);
            }
            continue;
        }
        if (!arg.starts_with("--")) fail("ERROR: Unexpected additional argument: " + arg);
        const auto equals = arg.find('=');
        const std::string name =
            arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        std::optional<std::string> value;
        if (equals != std::string::npos) value = arg.substr(equals + 1);
        auto known = options_known().find(name);
        if (known == options_known().end() || engine_version() < since(name))
            fail("scrcpy: unrecognized option '--" + name + "'");
        if (known->second == Takes::Nothing && value)
            fail("scrcpy: option '--" + name + "' doesn't allow an argument");
        if (known->second == Takes::Value && !value) {
            value = take_value();
            if (!value) fail("scrcpy: option '--" + name + "' requires an argument");
        }
        options.emplace_back(name, value);
    }
    return options;
}

// The value given last for `name`; nothing when it was not given or took no value.
std::optional<std::string> given(const Options& options, std::string_view name) {
    std::optional<std::string> value;
    for (const auto& [option, v] : options)
        if (option == name) value = v;
    return value;
}

bool has(const Options& options, std::string_view name) {
    return std::ranges::any_of(options, [&](const auto& option) { return option.first == name; });
}

void check_values(const Options& options) {
    std::vector<std::string> codecs = {"h264", "h265", "av1"};
    if (engine_version() >= Version{4, 1}) codecs.insert(codecs.end(), {"vp8", "vp9"});
    if (auto codec = given(options, "video-codec");
        codec && std::ranges::count(codecs, *codec) == 0) {
        std::string expected;
        for (std::size_t i = 0; i + 1 < codecs.size(); ++i) expected += (i ? ", " : "") + codecs[i];
        fail("ERROR: Unsupported video codec: " + *codec + " (expected " + expected + " or " +
             codecs.back() + ")");
    }
    if (has(options, "record-format") && !has(options, "record"))
        fail("ERROR: Record format specified without recording");
    if (has(options, "flex-display") && !has(options, "new-display"))
        fail("ERROR: --flex-display requires --new-display");
}

void sleep_seconds(double seconds) {
    timespec left{static_cast<time_t>(seconds), static_cast<long>(std::fmod(seconds, 1.0) * 1e9)};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

// The peak resident set of this run's parent, the program that reads its output, in kB (its
// VmHWM); 0 once it cannot be read.
long parent_peak_kb() {
    const std::string path = "/proc/" + std::to_string(::getppid()) + "/status";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[4096];
    ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return 0;
    const std::string_view status(text, static_cast<std::size_t>(got));
    auto at = status.find("VmHWM:");
    if (at == std::string_view::npos) return 0;
    return std::strtol(text + at + 6, nullptr, 10);
}

// Writes `bytes` on `fd` again and again until the reader goes away or, with the knob
// `endless-until-kb`, until the reader has held more than that: checked before every write, so
// that a reader that keeps all it reads stops growing at a test's bound instead of far past it.
void write_endlessly(int fd, const std::string& bytes) {
    const long until_kb = std::atol(knob_text("endless-until-kb", "0").c_str());
    while ((until_kb <= 0 || parent_peak_kb() <= until_kb) && write_all(fd, bytes)) {}
}

[[noreturn]] void sleep_forever() {
    for (;;) ::pause();
}

// A session: runs until SIGINT (exit 0), or until the `end` knob appears or `exit-after` seconds
// have passed (then with `exit-code`, by default 2: phone disconnected).
[[noreturn]] void stay_up() {
    const std::string mode = knob_text("mode", "run");
    const int code = std::atoi(knob_text("exit-code", mode == "exit" ? "0" : "2").c_str());
    if (mode == "exit") std::exit(code);
    using clock = std::chrono::steady_clock;
    std::optional<clock::time_point> deadline;
    if (const std::string after = knob_text("exit-after", ""); !after.empty())
        deadline =
            clock::now() + std::chrono::duration_cast<clock::duration>(
                               std::chrono::duration<double>(std::strtod(after.c_str(), nullptr)));
    // A test ends the session when its own steps are done: no timer of the fake races them.
    for (;;) {
        if ((deadline && clock::now() >= *deadline) || knob("end")) std::exit(code);
        sleep_seconds(0.02);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that went away is no reason to end a session.
    ::signal(SIGPIPE, SIG_IGN);
    handle_interrupt();
    const std::vector<std::string> args(argv + 1, argv + argc);
    log_call(args);
    if (knob("hang")) sleep_forever();
    const Options options = parse(args);
    if (has(options, "version")) {
        write_all(STDOUT_FILENO, banner() +
                                     "\nDependencies (compiled / linked):\n"
                                     " - SDL: 2.30.0 / 2.30.0\n - libavcodec: 61.3.100 / 61.3.100\n"
                                     " - libavformat: 61.1.100 / 61.1.100\n"
                                     " - libavutil: 59.8.100 / 59.8.100\n");
        return 0;
    }
    if (has(options, "help")) {
        write_all(STDOUT_FILENO, std::string("Usage: ") + argv[0] + " [options]\n");
        return 0;
    }
    check_values(options);
    write_all(STDOUT_FILENO, banner());
    if (has(options, "list-encoders")) {
        std::string serial = given(options, "serial").value_or("");
        if (serial.empty())
            if (const char* from_env = std::getenv("ANDROID_SERIAL")) serial = from_env;
        auto listing = knob("list-encoders." + serial);
        if (!listing || listing->empty()) listing = knob("list-encoders");
        write_all(STDOUT_FILENO, listing ? *listing : std::string(default_encoders));
        return 0;
    }
    for (auto [name, fd] : {std::pair{"stdout", STDOUT_FILENO}, std::pair{"stderr", STDERR_FILENO}})
        if (auto bytes = knob(name)) write_all(fd, *bytes);
    for (auto [name, fd] :
         {std::pair{"stdout.endless", STDOUT_FILENO}, std::pair{"stderr.endless", STDERR_FILENO}})
        if (auto bytes = knob(name); bytes && !bytes->empty())
            std::thread([bytes = std::move(*bytes), fd] { write_endlessly(fd, bytes); }).detach();
    stay_up();
}
