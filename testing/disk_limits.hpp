// Disks that refuse writes, for tests of the stores: a file size limit that stands in for a
// full disk, and a folder made read-only even for root. Both restore the process on destruction.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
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

// Makes `folder` read-only (r-x for everyone). Root ignores permission bits, so a test running
// as root also acts as the user "nobody" meanwhile; `reachable` is made r-x for everyone too so
// that this user can get to the folder at all (pass the test's temporary folder).
class ScopedReadOnlyFolder {
public:
    ScopedReadOnlyFolder(std::filesystem::path folder, const std::filesystem::path& reachable)
        : folder_(std::move(folder)) {
        ::chmod(reachable.c_str(), 0755);
        if (::chmod(folder_.c_str(), 0555) != 0) throw std::runtime_error("chmod");
        if (::geteuid() == 0) {
            if (::setegid(nobody) != 0 || ::seteuid(nobody) != 0)
                throw std::runtime_error("cannot act as nobody");
            was_root_ = true;
        }
    }
    ~ScopedReadOnlyFolder() {
        if (was_root_) {
            (void)::seteuid(0);
            (void)::setegid(0);
        }
        ::chmod(folder_.c_str(), 0755);
    }
    ScopedReadOnlyFolder(const ScopedReadOnlyFolder&) = delete;
    ScopedReadOnlyFolder& operator=(const ScopedReadOnlyFolder&) = delete;

private:
    static constexpr uid_t nobody = 65534;
    std::filesystem::path folder_;
    bool was_root_ = false;
};
