// Session manager: launch through the fallback ladder, stop, and the watch over running engines.
#include "session_manager.hpp"

#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "adb.hpp"
#include "fallback.hpp"
#include "focus.hpp"
#include "launch_args.hpp"
#include "paths.hpp"
#include "recording.hpp"
#include "runtime_env.hpp"
#include "session_pump.hpp"

namespace {

using namespace std::chrono_literals;

constexpr auto stop_poll_interval = 100ms;
// Keeps the engine's shortcuts off the keys that desktop shortcuts use.
constexpr const char* shortcut_modifier = "--shortcut-mod=lctrl,lalt";

// The phone must be listed and ready; how it is listed names the phone a profile is learned on.
std::expected<ListedAs, LaunchError> check_phone(std::string_view serial) {
    auto phones = adb::list_devices();
    if (!phones) return std::unexpected(LaunchError::Adb{phones.error()});
    const DeviceInfo* phone = find_phone(*phones, serial);
    if (!phone) return std::unexpected(LaunchError::Adb{AdbError::NotListed{}});
    if (!phone->ready()) return std::unexpected(LaunchError::Adb{AdbError::BadState{phone->state}});
    return phone->listed_as();
}

std::expected<std::optional<std::filesystem::path>, LaunchError> recording_path(
    const LaunchConfig& config) {
    if (!config.record || config.otg) return std::nullopt;
    auto root = paths::media_root();
    if (!root) return std::unexpected(LaunchError::RecordingFolder{"no home folder"});
    auto path = recording::prepare(*root, config.serial, config.record_format, std::time(nullptr));
    if (!path) return std::unexpected(LaunchError::RecordingFolder{path.error()});
    return *path;
}

// Starts the engine with both outputs copied into the log; nothing (and a log line) when it
// cannot be started.
std::optional<process::Child> start_engine(process::Launcher& launcher,
                                           const std::filesystem::path& engine,
                                           std::vector<std::string> args, const Log& log) {
    process::Command command{.program = engine, .args = std::move(args)};
    session::apply_runtime_env(command);
    auto child = launcher.spawn(command);
    if (!child) {
        log.push(fmt::format("Could not start scrcpy: {}", child.error()));
        return std::nullopt;
    }
    session::start_pump(child->take_stdout(), "", log);
    session::start_pump(child->take_stderr(), "scrcpy: ", log);
    return std::move(*child);
}

// The engine is still running after every check. One whose state cannot be read is ended
// rather than left running unwatched.
bool survives_start_check(process::Child& child, const StartCheck& start_check) {
    for (int check = 0; check < start_check.checks; ++check) {
        std::this_thread::sleep_for(start_check.interval);
        auto status = child.try_wait();
        if (status && !*status) continue;
        if (!status) {
            (void)child.kill();
            (void)child.wait();
        }
        return false;
    }
    return true;
}

// Runs "kill -INT pid" from the search path to its exit; true when it ran and succeeded.
bool ask_to_interrupt(int pid) {
    auto killer = process::Child::spawn({.program = "kill", .args = {"-INT", std::to_string(pid)}});
    if (!killer) return false;
    auto status = killer->wait();
    return status && status->success();
}

// True when the child ended (or its state could not be read) within the grace period.
bool ends_within(process::Child& child, std::chrono::milliseconds grace) {
    auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        auto status = child.try_wait();
        if (!status || *status) return true;
        std::this_thread::sleep_for(stop_poll_interval);
    }
    return false;
}

}  // namespace

SessionManager::SessionManager(Log log, StartCheck start_check)
    : profiles_(ProfileStore::standard()), log_(std::move(log)), start_check_(start_check) {
    // Where a damaged profile file went belongs beside the launch that replaced it.
    if (profiles_) profiles_->report = [log = log_](const std::string& line) { log.push(line); };
}

SessionManager::~SessionManager() { stop_all(); }

std::expected<LaunchResult, LaunchError> SessionManager::launch(const LaunchConfig& config) {
    auto engine = paths::resolve(Tool::Scrcpy);
    if (!engine) return std::unexpected(LaunchError::Adb{AdbError::ScrcpyMissing{}});
    auto phone = check_phone(config.serial);
    if (!phone) return std::unexpected(phone.error());
    // Before the phone's older session goes: no attempt of an engine this old can stay up.
    if (auto version = engine_versions_.of(engine->path);
        version && engine_version::too_old(*version))
        return std::unexpected(LaunchError::EngineTooOld{version->text});
    stop(config.serial);
    auto recording = recording_path(config);
    if (!recording) return std::unexpected(recording.error());

    auto variants = fallback::variants(config);
    for (std::size_t attempt = 1; attempt <= variants.size(); ++attempt) {
        const auto& variant = variants[attempt - 1];
        auto args = launch_args::build_arguments(variant, *recording);
        args.emplace_back(shortcut_modifier);
        auto preview = launch_args::shell_preview(engine->path.string(), args);
        log_.push(fmt::format("Attempt {}/{}: {}", attempt, variants.size(), preview));
        auto child = start_engine(launcher_, engine->path, std::move(args), log_);
        if (!child || !survives_start_check(*child, start_check_)) {
            log_.push(fmt::format("Attempt {} exited immediately.", attempt));
            continue;
        }
        return keep(variant, *phone, std::move(*child),
                    {.command_preview = std::move(preview),
                     .recording_path = *recording,
                     .attempt = attempt,
                     .attempts = variants.size(),
                     .fell_back = attempt > 1});
    }
    return std::unexpected(LaunchError::NoSessionStarted{variants.size()});
}

// The variant stayed up: bring its window forward, learn it, and keep the session.
LaunchResult SessionManager::keep(const LaunchConfig& variant, const ListedAs& phone,
                                  process::Child child, LaunchResult result) {
    focus_.bring_to_front(static_cast<std::uint32_t>(child.pid()));
    if (profiles_) {
        auto saved = profiles_->remember(variant, phone);
        result.profile_saved = saved.has_value();
        if (!saved) result.profile_error = saved.error();
    }
    sessions_.insert_or_assign(variant.serial, Managed{variant, std::move(child)});
    return result;
}

void SessionManager::stop(std::string_view serial) {
    auto it = sessions_.find(serial);
    if (it == sessions_.end()) return;
    Managed session = std::move(it->second);
    sessions_.erase(it);
    if (!ask_to_interrupt(session.child.pid()) ||
        !ends_within(session.child, SessionManager::stop_grace)) {
        (void)session.child.kill();
        (void)session.child.wait();
    }
    log_.push(fmt::format("Session stopped for {}.", serial));
}

void SessionManager::stop_all() {
    std::vector<std::string> serials;
    for (const auto& [serial, session] : sessions_) serials.push_back(serial);
    for (const auto& serial : serials) stop(serial);
}

std::vector<std::string> SessionManager::running() {
    std::vector<std::string> serials;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        auto status = it->second.child.try_wait();
        if (status && !*status) {
            serials.push_back((it++)->first);
            continue;
        }
        log_.push(fmt::format("Session for {} closed.", it->first));
        it = sessions_.erase(it);
    }
    return serials;
}

std::optional<LaunchConfig> SessionManager::config_for(std::string_view serial) const {
    auto it = sessions_.find(serial);
    if (it == sessions_.end()) return std::nullopt;
    return it->second.config;
}
