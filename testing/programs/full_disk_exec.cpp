// full_disk_exec FOLDER PROGRAM [ARGS...]: runs PROGRAM with FOLDER on a full disk. In a mount
// namespace of its own, FOLDER becomes a small tmpfs holding copies of its files and a filler
// that takes every free byte, so that a new file there fails with ENOSPC as on a real full
// disk. When PROGRAM has ended, FOLDER gets what PROGRAM left there (the filler excepted) and
// its exit status is passed on. Needs root, else a user namespace; exits 77 when neither serves.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr const char* filler = ".full-disk-filler";

using Files = std::map<std::string, std::string>;

std::string read_all(int fd) {
    std::string bytes;
    char buffer[8192];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

// The regular files directly inside the folder, by name.
Files regular_files(int folder) {
    Files files;
    DIR* dir = ::fdopendir(::dup(folder));
    if (!dir) return files;
    ::rewinddir(dir);
    while (dirent* entry = ::readdir(dir)) {
        struct stat status {};
        if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        int fd = ::openat(folder, entry->d_name, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        files[entry->d_name] = read_all(fd);
        ::close(fd);
    }
    ::closedir(dir);
    return files;
}

bool write_file(int folder, const std::string& name, const std::string& bytes) {
    int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && whole;
}

// Writes ever smaller pieces until not one byte more fits.
void fill(int folder) {
    int fd = ::openat(folder, filler, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    std::string piece(65536, 'f');
    for (std::size_t size = piece.size(); fd >= 0 && size > 0;)
        if (::write(fd, piece.data(), size) < 0) size /= 2;
    if (fd >= 0) ::close(fd);
}

bool own_mount_namespace() {
    if (::geteuid() == 0) return ::unshare(CLONE_NEWNS) == 0;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    auto put = [](const char* file, const std::string& text) {
        int fd = ::open(file, O_WRONLY | O_CLOEXEC);
        bool ok =
            fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) ::close(fd);
        return ok;
    };
    return put("/proc/self/setgroups", "deny") &&
           put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
           put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: full_disk_exec FOLDER PROGRAM [ARGS...]\n");
        return 2;
    }
    const char* folder = argv[1];
    // Opened before the mount: the folder's own files stay reachable through it.
    int outside = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (outside < 0) {
        std::perror("full_disk_exec: folder");
        return 2;
    }
    const Files before = regular_files(outside);
    if (!own_mount_namespace() ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder, "tmpfs", 0, "size=64k,mode=0755") != 0) {
        std::perror("full_disk_exec: cannot make a small disk");
        return 77;
    }
    int inside = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const auto& [name, bytes] : before) {
        if (!write_file(inside, name, bytes)) {
            std::fprintf(stderr, "full_disk_exec: %s does not fit on the small disk\n",
                         name.c_str());
            return 2;
        }
    }
    fill(inside);

    pid_t child = ::fork();
    if (child == 0) {
        ::execvp(argv[2], argv + 2);
        std::perror("full_disk_exec: exec");
        _exit(127);
    }
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {}

    Files after = regular_files(inside);
    after.erase(filler);
    for (const auto& [name, bytes] : before)
        if (!after.contains(name)) ::unlinkat(outside, name.c_str(), 0);
    for (const auto& [name, bytes] : after) write_file(outside, name, bytes);
    if (child < 0) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
