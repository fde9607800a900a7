// The lock (flock on "<name>-<uid>.lock") tells whether a first process lives; the kernel drops it
// when that process dies, however it dies. The socket beside it only carries the re-open request,
// so a stale socket file is simply removed by the next first process.
#include "single_instance.hpp"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>

namespace kit {
namespace {

constexpr char reopen_request[] = "reopen\n";
constexpr qsizetype longest_request = 64;
// A later launch sends its request at once; a connection that stays silent is no launch and is
// closed. Of those still waiting, the oldest gives way to a new one, so that a flood of idle
// connections holds neither descriptors nor the door.
constexpr std::chrono::milliseconds idle_limit{2000};
constexpr std::size_t most_waiting = 16;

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

// The first process may still be starting up: try for a few seconds before giving up.
void send_reopen(const QString& socket_path) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(socket_path);
        if (socket.waitForConnected(100)) {
            socket.write(reopen_request);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

struct SingleInstance::Server {
    QLocalServer server;
    std::function<void()> on_reopen;
    std::deque<QPointer<QLocalSocket>> waiting;  // oldest first; null once a socket is gone

    Server(const QString& path, std::function<void()> reopen) : on_reopen(std::move(reopen)) {
        server.setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(path);
        server.listen(path);
        QObject::connect(&server, &QLocalServer::newConnection, &server, [this] { accept(); });
    }

    void accept() {
        while (auto* socket = server.nextPendingConnection()) {
            std::erase_if(waiting, [](const QPointer<QLocalSocket>& s) { return s.isNull(); });
            if (waiting.size() >= most_waiting) {
                waiting.front()->abort();
                waiting.pop_front();
            }
            waiting.emplace_back(socket);
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { read(*socket); });
            QTimer::singleShot(idle_limit, socket, [socket] {
                socket->waitForReadyRead(0);  // a request that came while the loop was busy counts
                socket->abort();
            });
        }
    }

    void read(QLocalSocket& socket) {
        if (!socket.canReadLine()) {
            if (socket.bytesAvailable() > longest_request) socket.abort();
            return;
        }
        if (socket.readLine(longest_request) == QByteArray(reopen_request)) on_reopen();
        socket.disconnectFromServer();
    }
};

std::optional<std::filesystem::path> SingleInstance::folder(std::string_view name) {
    if (!valid_name(name)) return std::nullopt;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        if (private_folder(runtime)) return std::filesystem::path(runtime);
    }
    auto fallback = std::filesystem::path("/tmp") /
                    (std::string(name) + "-" + std::to_string(::getuid()));
    ::mkdir(fallback.c_str(), 0700);
    if (private_folder(fallback)) return fallback;
    return std::nullopt;
}

SingleInstance::SingleInstance(std::string_view name, std::function<void()> on_reopen) {
    auto dir = folder(name);
    if (!dir) return;  // no channel: this process runs on its own
    auto base = *dir / (std::string(name) + "-" + std::to_string(::getuid()));
    auto socket_path = QString::fromStdString(base.string() + ".socket");
    lock_fd_ = ::open((base.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd_ < 0) return;
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) {
        server_ = std::make_unique<Server>(socket_path, std::move(on_reopen));
        return;
    }
    auto taken = errno == EWOULDBLOCK;
    ::close(lock_fd_);
    lock_fd_ = -1;
    if (!taken) return;
    role_ = Role::HandedOver;
    send_reopen(socket_path);
}

SingleInstance::~SingleInstance() {
    server_.reset();  // removes the socket file while the lock is still held
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

}  // namespace kit
