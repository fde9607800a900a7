// The single-instance channel: the first process of a user holds a lock and listens on a local
// socket; a later launch finds the lock taken, asks the first to re-open and steps aside.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

class SingleInstance {
public:
    // Unreachable: another process holds the channel, but the request to re-open could not be
    // given to it.
    enum class Role { First, HandedOver, Unreachable };

    // Claims the channel `name` (letters, digits, ".", "_", "-") for this user. As the first
    // process it runs `on_reopen` on the UI thread for each later launch. A socket left by a
    // crashed process is replaced; its lock died with it.
    SingleInstance(std::string_view name, std::function<void()> on_reopen);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Role role() const { return role_; }
    // Why the channel does not work: for the first process, why later launches cannot reach it;
    // for an unreachable one, why it could not hand over. Nothing while it works.
    const std::optional<std::string>& problem() const { return problem_; }

    // The folder of the channel's files: $XDG_RUNTIME_DIR when it is a private folder of this
    // user, else a private folder "/tmp/<name>-<uid>" when that is ours, else a private folder
    // "<name>" in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache); nothing when none
    // can be had. Every launch of the user finds the same one.
    static std::optional<std::filesystem::path> folder(std::string_view name);

private:
    struct Server;
    Role role_ = Role::First;
    std::optional<std::string> problem_;
    int lock_fd_ = -1;
    std::unique_ptr<Server> server_;
};

}  // namespace kit
