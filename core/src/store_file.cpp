// Whole-file reading and writing with plain POSIX calls, so that every failure is an error code.
#include "store_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "paths.hpp"

namespace store_file {

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

std::expected<void, std::error_code> create_parent(const std::filesystem::path& path) {
    std::error_code error;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    if (error) return std::unexpected(error);
    return {};
}

// Made exclusively and without following a link: a name taken in advance is never written
// through. A leftover of an interrupted save is removed first (unlink takes a link itself,
// never its target, and refuses a folder).
int create_temporary(const std::filesystem::path& temporary) {
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(temporary.c_str(), flags, 0666);
    if (fd >= 0 || errno != EEXIST || ::unlink(temporary.c_str()) != 0) return fd;
    return ::open(temporary.c_str(), flags, 0666);
}

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return std::unexpected(last_error());
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, std::error_code> write_temporary(const std::filesystem::path& temporary,
                                                     std::string_view bytes) {
    int fd = create_temporary(temporary);
    if (fd < 0) return std::unexpected(last_error());
    auto written = write_all(fd, bytes);
    if (::close(fd) != 0 && written) written = std::unexpected(last_error());
    if (!written) ::unlink(temporary.c_str());
    return written;
}

}  // namespace

std::optional<std::filesystem::path> data_file(std::string_view name) {
    auto folder = paths::data_dir();
    if (!folder) return std::nullopt;
    return *folder / name;
}

std::optional<std::string> read_bytes(const std::filesystem::path& path) {
    // Only a regular file counts: without O_NONBLOCK a named pipe would block the open, and a
    // device such as /dev/zero would never end.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[8192];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ::close(fd);
            if (got < 0) return std::nullopt;
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

std::expected<void, std::error_code> replace(const std::filesystem::path& path,
                                             std::string_view bytes) {
    if (auto made = create_parent(path); !made) return made;
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    if (auto written = write_temporary(temporary, bytes); !written) return written;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        std::error_code error = last_error();
        ::unlink(temporary.c_str());
        return std::unexpected(error);
    }
    return {};
}

}  // namespace store_file
