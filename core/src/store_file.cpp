// Whole-file reading and writing with plain POSIX calls, so that every failure is an error code.
#include "store_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "paths.hpp"

namespace store_file {

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// Closes the descriptor on every way out.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Makes the folder and its missing ancestors, each private to the user (0700), as the XDG
// base-directory rules ask of the folders a program creates; a folder already there stays as
// it is.
std::expected<void, std::error_code> create_private_folder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) return {};
    if (errno == ENOENT && folder.has_parent_path() && folder.parent_path() != folder) {
        if (auto made = create_private_folder(folder.parent_path()); !made) return made;
        if (::mkdir(folder.c_str(), 0700) == 0) return {};
    }
    if (errno != EEXIST) return std::unexpected(last_error());
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return std::unexpected(error ? error : std::make_error_code(std::errc::not_a_directory));
    return {};
}

std::expected<void, std::error_code> create_parent(const std::filesystem::path& path) {
    if (!path.has_parent_path()) return {};
    return create_private_folder(path.parent_path());
}

// Made exclusively and without following a link: a name taken in advance is never written
// through. A leftover of an interrupted save is removed first (unlink takes a link itself,
// never its target, and refuses a folder). Only the user may read it: it says which phones
// they use and where.
int create_temporary(const std::filesystem::path& temporary) {
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(temporary.c_str(), flags, 0600);
    if (fd >= 0 || errno != EEXIST || ::unlink(temporary.c_str()) != 0) return fd;
    return ::open(temporary.c_str(), flags, 0600);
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

std::expected<void, std::error_code> move_file(const std::filesystem::path& from,
                                               const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
    return {};
}

std::filesystem::path with_suffix(std::filesystem::path path, std::string_view suffix) {
    path += suffix;
    return path;
}

// Keeps a damaged file as "<name>.broken" and says where it went.
std::expected<void, std::error_code> keep_aside(const std::filesystem::path& path,
                                                const Report& report) {
    const auto broken = with_suffix(path, ".broken");
    auto kept = move_file(path, broken);
    if (!kept) {
        if (kept.error() == std::errc::no_such_file_or_directory) return {};  // gone meanwhile
        return kept;
    }
    const std::string line =
        fmt::format("Kept the damaged {} as {}.", path.filename().string(), broken.string());
    if (report) report(line);
    else std::fprintf(stderr, "pocketglass: %s\n", line.c_str());
    return {};
}

}  // namespace

std::optional<std::filesystem::path> data_file(std::string_view name) {
    auto folder = paths::data_dir();
    if (!folder) return std::nullopt;
    return *folder / name;
}

Contents read(const std::filesystem::path& path) {
    // Without O_NONBLOCK a named pipe would block the open; only a regular file counts, so that a
    // device such as /dev/zero is never read.
    Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        const bool refused = errno == EACCES || errno == EPERM;
        return {std::nullopt, refused ? Standing::Refused : Standing::Clear};
    }
    const Contents damaged{std::nullopt, Standing::Damaged};
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) return damaged;
    if (!S_ISREG(status.st_mode)) return {};
    if (static_cast<std::uintmax_t>(status.st_size) > max_bytes) return damaged;
    std::string bytes;
    char buffer[8192];
    for (;;) {
        ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return damaged;
        if (got == 0) return {std::move(bytes), Standing::Clear};
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > max_bytes) return damaged;  // it grew since
    }
}

std::optional<std::string> read_bytes(const std::filesystem::path& path) {
    return read(path).bytes;
}

std::expected<void, std::error_code> replace(const std::filesystem::path& path,
                                             std::string_view bytes) {
    return save(path, bytes, Standing::Clear, {});
}

std::expected<void, std::error_code> save(const std::filesystem::path& path, std::string_view bytes,
                                          Standing before, const Report& report) {
    if (before == Standing::Refused)
        return std::unexpected(std::make_error_code(std::errc::permission_denied));
    if (auto made = create_parent(path); !made) return made;
    const auto temporary = with_suffix(path, ".tmp");
    if (auto written = write_temporary(temporary, bytes); !written) return written;
    // The damaged file moves only once the new one is ready to take its place.
    std::expected<void, std::error_code> done;
    if (before == Standing::Damaged) done = keep_aside(path, report);
    if (done) done = move_file(temporary, path);
    if (!done) ::unlink(temporary.c_str());
    return done;
}

}  // namespace store_file
