// read_only_exec FOLDER PROGRAM [ARGS...]: runs PROGRAM with FOLDER read-only for it. As root,
// which ignores permission bits, the folder is bound read-only in a mount namespace of the
// program's own; otherwise its permissions become r-x. Exits 77 when neither can be done.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: read_only_exec FOLDER PROGRAM [ARGS...]\n");
        return 2;
    }
    const char* folder = argv[1];
    bool read_only = false;
    if (::geteuid() == 0) {
        read_only =
            ::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount(folder, folder, nullptr, MS_BIND, nullptr) == 0 &&
            ::mount(nullptr, folder, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    } else {
        read_only = ::chmod(folder, 0555) == 0;
    }
    if (!read_only) {
        std::perror("read_only_exec: cannot make the folder read-only");
        return 77;
    }
    ::execvp(argv[2], argv + 2);
    std::perror("read_only_exec: exec");
    return 127;
}
