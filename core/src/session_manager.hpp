// The running mirroring sessions: at most one engine process per phone, started through the
// fallback ladder, watched, and stopped gently then firmly. Not synchronised inside: the
// application keeps it behind one PoisonMutex.
#pragma once

#include <signal.h>

#include <chrono>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine_version.hpp"
#include "focus.hpp"
#include "launcher.hpp"
#include "model.hpp"
#include "process.hpp"
#include "profile_store.hpp"
#include "session_log.hpp"

// How long a new engine must stay up to count as started: `checks` polls, each after
// `interval`. Tests that need an engine to fail its check on a busy machine widen it.
struct StartCheck {
    int checks = 6;
    std::chrono::milliseconds interval{150};
};

class SessionManager {
public:
    explicit SessionManager(Log log, StartCheck start_check = {});
    // Stops every session.
    ~SessionManager();
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    // Checks the tools and the phone, refuses an engine known to be too old, stops the phone's
    // older session, prepares the recording and tries each variant of the ladder until an engine
    // survives its start check. Blocks for as long as that takes.
    std::expected<LaunchResult, LaunchError> launch(const LaunchConfig& config);
    // How long a stopped engine has to end after "kill -INT" (to finish its recording).
    static constexpr std::chrono::seconds stop_grace{4};
    // "kill -INT", up to `stop_grace` to end, then a hard kill. Nothing for a phone without a
    // session.
    void stop(std::string_view serial);
    void stop_all();
    // Drops the sessions whose engine has ended; the others' serials, ascending.
    std::vector<std::string> running();
    // The variant that stayed up, while the session is kept.
    std::optional<LaunchConfig> config_for(std::string_view serial) const;

private:
    struct Managed {
        LaunchConfig config;
        process::Child child;
    };

    LaunchResult keep(const LaunchConfig& variant, const ListedAs& phone, process::Child child,
                      LaunchResult result);

    // Starts every engine, so that an engine gets SIGINT when the program dies without stopping
    // it (killed, crashed) and can finish its recording. Declared first: it goes last.
    process::Launcher launcher_{"scrcpy-launch", process::SpawnOptions::ended_by(SIGINT)};
    // Brings the engines' windows forward; its rounds end with the manager.
    focus::Focuser focus_;
    std::optional<ProfileStore> profiles_;
    std::map<std::string, Managed, std::less<>> sessions_;
    // Each engine file is asked its version by the first launch that would start it.
    engine_version::Cache engine_versions_;
    Log log_;
    StartCheck start_check_;
};
