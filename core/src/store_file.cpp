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

std::expected<void, std::error_code> write_file(const std::filesystem::path& path,
                                                std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(last_error());
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) {
            std::error_code error = last_error();
            ::close(fd);
            return std::unexpected(error);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(fd) != 0) return std::unexpected(last_error());
    return {};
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
    if (auto written = write_file(temporary, bytes); !written) return written;
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) return std::unexpected(error);
    return {};
}

}  // namespace store_file
