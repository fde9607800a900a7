// The lock (flock on "<name>-<uid>.lock") tells whether a first process lives; the kernel drops it
// when that process dies, however it dies. The socket beside it only carries the re-open request,
// so a stale socket file is simply removed by the next first process.
#include "single_instance.hpp"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <expected>
#include <string>
#include <thread>
#include <utility>

namespace kit {
namespace {

constexpr char reopen_request[] = "reopen\n";
constexpr std::size_t longest_request = 64;
// A later launch sends its request at once; a connection that stays silent is no launch and is
// closed. Of those still waiting, the oldest gives way to a new one, so that a flood of idle
// connections holds neither descriptors nor the door.
constexpr std::chrono::milliseconds idle_limit{2000};
constexpr std::size_t most_waiting = 16;
constexpr int backlog = 50;

bool valid_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '-';
    }) && name.front() != '.';
}

// A real folder (no link) of this user that nobody else may write into.
bool private_folder(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// An absolute path from the environment, else nothing.
std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// The address of a socket file. sun_path holds 108 bytes, which a long XDG_RUNTIME_DIR or home
// folder exceeds; such a path is reached as /proc/self/fd/N/NAME through a descriptor of its
// folder, which stays open as long as the address.
class SocketAddress {
public:
    static std::expected<SocketAddress, std::string> of(const std::filesystem::path& path) {
        SocketAddress address;
        if (fits(path.string(), address.address_)) return address;
        // The folder itself, not a link put in its place since it was found private.
        address.folder_ =
            ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (address.folder_ < 0) return std::unexpected(errno_text(path.parent_path()));
        auto inside =
            "/proc/self/fd/" + std::to_string(address.folder_) + "/" + path.filename().string();
        if (!fits(inside, address.address_))
            return std::unexpected(path.string() + ": the socket's name is too long");
        return address;
    }
    SocketAddress(SocketAddress&& other) noexcept
        : address_(other.address_), folder_(std::exchange(other.folder_, -1)) {}
    SocketAddress& operator=(SocketAddress&&) = delete;
    ~SocketAddress() {
        if (folder_ >= 0) ::close(folder_);
    }

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t size() const { return sizeof address_; }

private:
    SocketAddress() = default;
    static bool fits(const std::string& path, sockaddr_un& address) {
        if (path.size() >= sizeof address.sun_path) return false;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        return true;
    }

    sockaddr_un address_{.sun_family = AF_UNIX};
    int folder_ = -1;
};

int stream_socket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// Writes the request on a connected socket; nothing when it went out, else why not.
std::optional<std::string> send_request(int fd) {
    pollfd writable{.fd = fd, .events = POLLOUT};
    int ready = ::poll(&writable, 1, 1000);
    if (ready < 0) return errno_text("poll");
    if (ready == 0) return "it takes no request";
    if (::send(fd, reopen_request, sizeof reopen_request - 1, MSG_NOSIGNAL) < 0)
        return errno_text("send");
    return std::nullopt;
}

// The first process may still be starting up, or its queue of connections be full: try for a
// few seconds before giving up. Nothing when the request went out; else why not.
std::optional<std::string> send_reopen(const std::filesystem::path& socket_path) {
    auto address = SocketAddress::of(socket_path);
    if (!address) return address.error();
    std::string refused;
    for (int attempt = 0; attempt < 50; ++attempt) {
        int fd = stream_socket();
        if (fd < 0) return errno_text("socket");
        if (::connect(fd, address->get(), address->size()) == 0) {
            auto unsent = send_request(fd);
            ::close(fd);
            return unsent;
        }
        refused = errno_text(socket_path);
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return refused;
}

// One accepted connection: it reads a line, and closes after the request or the idle limit.
class Connection : public QObject {
public:
    Connection(int fd, const std::function<void()>& on_reopen)
        : fd_(fd), readable_(fd, QSocketNotifier::Read, this), on_reopen_(on_reopen) {
        QObject::connect(&readable_, &QSocketNotifier::activated, this, [this] { read(); });
        QTimer::singleShot(idle_limit, this, [this] {
            read();  // a request that came while the loop was busy counts
            close();
        });
    }
    ~Connection() override { shut(); }

    void close() {
        if (fd_ < 0) return;
        shut();
        deleteLater();
    }

private:
    void shut() {
        if (fd_ < 0) return;
        readable_.setEnabled(false);
        ::close(std::exchange(fd_, -1));
    }
    void read() {
        if (fd_ < 0) return;
        char chunk[longest_request + 1];
        while (true) {
            auto got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (got <= 0) return close();  // the other end left, or the connection failed
            line_.append(chunk, static_cast<std::size_t>(got));
            if (auto end = line_.find('\n'); end != std::string::npos && end < longest_request) {
                if (line_.compare(0, end + 1, reopen_request) == 0) on_reopen_();
                return close();
            }
            if (line_.size() > longest_request) return close();
        }
    }

    int fd_;
    QSocketNotifier readable_;
    const std::function<void()>& on_reopen_;
    std::string line_;
};

}  // namespace

// The listening socket, made without QtNetwork: that module alone would load a dozen libraries
// (Kerberos, proxies) at every start for one local socket.
struct SingleInstance::Server {
    std::filesystem::path path;
    int fd = -1;
    std::optional<std::string> problem;  // why nobody can connect
    std::unique_ptr<QSocketNotifier> incoming;
    std::function<void()> on_reopen;
    std::deque<QPointer<Connection>> waiting;  // oldest first; null once a connection is gone

    Server(std::filesystem::path socket_path, std::function<void()> reopen)
        : path(std::move(socket_path)), on_reopen(std::move(reopen)) {
        problem = listen();
        if (problem) {
            if (fd >= 0) ::close(std::exchange(fd, -1));
            return;
        }
        incoming = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(incoming.get(), &QSocketNotifier::activated, incoming.get(),
                         [this] { accept(); });
    }
    std::optional<std::string> listen() {
        auto address = SocketAddress::of(path);
        if (!address) return address.error();
        if ((fd = stream_socket()) < 0) return errno_text("socket");
        ::unlink(path.c_str());
        if (::bind(fd, address->get(), address->size()) != 0) return errno_text(path);
        if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, backlog) != 0) return errno_text(path);
        return std::nullopt;
    }
    ~Server() {
        for (auto& c : waiting) delete c.data();
        incoming.reset();
        if (fd < 0) return;
        ::close(fd);
        ::unlink(path.c_str());
    }

    void accept() {
        while (true) {
            int connection = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (connection < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;  // none left (or no descriptor to spare: the notifier calls again)
            }
            std::erase_if(waiting, [](const QPointer<Connection>& c) { return c.isNull(); });
            if (waiting.size() >= most_waiting) {
                if (waiting.front()) waiting.front()->close();
                waiting.pop_front();
            }
            waiting.emplace_back(new Connection(connection, on_reopen));
        }
    }
};

std::optional<std::filesystem::path> SingleInstance::folder(std::string_view name) {
    if (!valid_name(name)) return std::nullopt;
    if (auto runtime = absolute_env("XDG_RUNTIME_DIR"); runtime && private_folder(*runtime))
        return runtime;
    // Anyone may take this name first, or open it to all: then it is not ours to use.
    auto shared =
        std::filesystem::path("/tmp") / (std::string(name) + "-" + std::to_string(::getuid()));
    ::mkdir(shared.c_str(), 0700);
    if (private_folder(shared)) return shared;
    auto cache = absolute_env("XDG_CACHE_HOME");
    if (!cache) {
        auto home = absolute_env("HOME");
        if (!home) return std::nullopt;
        cache = *home / ".cache";
    }
    ::mkdir(cache->c_str(), 0700);
    auto own = *cache / name;
    ::mkdir(own.c_str(), 0700);
    if (private_folder(own)) return own;
    return std::nullopt;
}

SingleInstance::SingleInstance(std::string_view name, std::function<void()> on_reopen) {
    // Without a channel this process runs on its own, and says so.
    const std::string alone = "later launches cannot reach this one: ";
    auto dir = folder(name);
    if (!dir) {
        problem_ = alone + "no private folder for its socket";
        return;
    }
    auto base = *dir / (std::string(name) + "-" + std::to_string(::getuid()));
    auto socket_path = std::filesystem::path(base.string() + ".socket");
    auto lock_path = base.string() + ".lock";
    lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd_ < 0) {
        problem_ = alone + errno_text(lock_path);
        return;
    }
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) {
        server_ = std::make_unique<Server>(socket_path, std::move(on_reopen));
        if (server_->problem) problem_ = alone + *server_->problem;
        return;
    }
    if (errno != EWOULDBLOCK) problem_ = alone + errno_text(lock_path);
    ::close(std::exchange(lock_fd_, -1));
    if (problem_) return;
    if (auto unsent = send_reopen(socket_path)) {
        role_ = Role::Unreachable;
        problem_ = "cannot reach the running instance: " + *unsent;
        return;
    }
    role_ = Role::HandedOver;
}

SingleInstance::~SingleInstance() {
    server_.reset();  // removes the socket file while the lock is still held
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

}  // namespace kit
