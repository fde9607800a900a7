// Disks that refuse writes, for tests of the stores: a file size limit that stands in for a
// full disk, a folder made read-only even for root, and permission bits that count even for
// root. All restore the process on destruction.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>

// Files may grow only to `bytes` while it lives: a larger write stops there and fails with
// EFBIG, as one on a full disk fails with ENOSPC.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        if (::getrlimit(RLIMIT_FSIZE, &old_) != 0) throw std::runtime_error("getrlimit");
        old_handler_ = ::signal(SIGXFSZ, SIG_IGN);  // fail the write instead of ending the process
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit");
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_handler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit old_{};
    sighandler_t old_handler_ = SIG_DFL;
};

// Root ignores permission bits: while this lives, a process running as root acts as the user
// "nobody" (for every thread), so that the bits count. Other users stay who they are.
class ScopedNobody {
public:
    static constexpr uid_t nobody = 65534;

    ScopedNobody() {
        if (::geteuid() != 0) return;
        if (::setegid(nobody) != 0 || ::seteuid(nobody) != 0)
            throw std::runtime_error("cannot act as nobody");
        was_root_ = true;
    }
    ~ScopedNobody() {
        if (!was_root_) return;
        (void)::seteuid(0);
        (void)::setegid(0);
    }
    ScopedNobody(const ScopedNobody&) = delete;
    ScopedNobody& operator=(const ScopedNobody&) = delete;

private:
    bool was_root_ = false;
};

// Makes `folder` read-only (r-x for everyone), also for root (see ScopedNobody); `reachable` is
// made r-x for everyone too so that "nobody" can get to the folder at all (pass the test's
// temporary folder).
class ScopedReadOnlyFolder {
public:
    ScopedReadOnlyFolder(std::filesystem::path folder, const std::filesystem::path& reachable)
        : folder_(make_read_only(std::move(folder), reachable)) {}
    ~ScopedReadOnlyFolder() {
        nobody_.reset();
        ::chmod(folder_.c_str(), 0755);
    }
    ScopedReadOnlyFolder(const ScopedReadOnlyFolder&) = delete;
    ScopedReadOnlyFolder& operator=(const ScopedReadOnlyFolder&) = delete;

private:
    std::filesystem::path folder_;
    std::optional<ScopedNobody> nobody_{std::in_place};

    static std::filesystem::path make_read_only(std::filesystem::path folder,
                                                const std::filesystem::path& reachable) {
        ::chmod(reachable.c_str(), 0755);
        if (::chmod(folder.c_str(), 0555) != 0) throw std::runtime_error("chmod");
        return folder;
    }
};
