// Disks that refuse writes, for tests of the stores: a file size limit that stands in for a
// full disk, a folder made read-only even for root, and permission bits that count even for
// root. All restore what they changed on destruction.
#pragma once

#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// Root ignores permission bits: while this lives, the calling thread gives up the capabilities
// that let it (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) and stays who it is, so that the owner's
// bits of what the test made count for it. It needs no other user to reach the test's folder,
// so a temporary folder closed to others (a TMPDIR of mode 0700) serves as well. A user
// without those capabilities is left as it is.
class ScopedPermissionBits {
public:
    ScopedPermissionBits() {
        if (!capabilities(saved_, false)) throw std::runtime_error("capget");
        Capabilities lowered = saved_;
        lowered.data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        if (!capabilities(lowered, true)) throw std::runtime_error("capset");
    }
    ~ScopedPermissionBits() { (void)capabilities(saved_, true); }
    ScopedPermissionBits(const ScopedPermissionBits&) = delete;
    ScopedPermissionBits& operator=(const ScopedPermissionBits&) = delete;

private:
    struct Capabilities {
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    };
    // Reads (or, with `set`, sets) the calling thread's capabilities.
    static bool capabilities(Capabilities& caps, bool set) {
        __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
        return ::syscall(set ? SYS_capset : SYS_capget, &header, caps.data) == 0;
    }
    Capabilities saved_;
};

// Makes `folder` read-only (r-x for everyone), also for root (see ScopedPermissionBits).
class ScopedReadOnlyFolder {
public:
    explicit ScopedReadOnlyFolder(std::filesystem::path folder)
        : folder_(make_read_only(std::move(folder))) {}
    ~ScopedReadOnlyFolder() {
        bits_.reset();
        ::chmod(folder_.c_str(), 0755);
    }
    ScopedReadOnlyFolder(const ScopedReadOnlyFolder&) = delete;
    ScopedReadOnlyFolder& operator=(const ScopedReadOnlyFolder&) = delete;

private:
    std::filesystem::path folder_;
    std::optional<ScopedPermissionBits> bits_{std::in_place};

    static std::filesystem::path make_read_only(std::filesystem::path folder) {
        if (::chmod(folder.c_str(), 0555) != 0) throw std::runtime_error("chmod");
        return folder;
    }
};
