// The floors of bench/figures: the least a Qt 6 Widgets program can do to show a window like
// Pocketglass's, and, with "--poll-adb", to look for phones the way it does.
//
// The window: 1120 × 780 with a dark fill and one line of Inter; at the end of its first paint it
// writes the moment (CLOCK_MONOTONIC, in ns) to the file FLOOR_STAMP_FILE names, and at the end of
// every paint its logical size ("width height") to the file FLOOR_SIZE_FILE names; it stays up
// until it is closed or terminated.
//
// "--poll-adb" adds the program's two loops on the UI thread, each a precise single-shot timer
// armed again when its pass ends, and the adb commands the program runs while nobody uses it:
// - each pass of the 150 ms loop: `adb devices -l` when none runs and more than 2 s have passed
//   since the last one started; and `adb -s <serial> shell dumpsys battery` for each phone the
//   last listing named ready, one after the other, at once, then every 60 s, or after 5 s while a
//   ready phone has no level; each job on a thread of its own, its output taken on a later pass;
// - each pass of the 250 ms loop: nothing.
// adb is found on PATH and started with posix_spawn, input from /dev/null and both outputs read
// through pipes until they close.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

class Floor : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x14, 0x15, 0x24));
        QFont font("Inter");
        font.setPixelSize(14);
        p.setFont(font);
        p.setPen(QColor(0xf3, 0xf4, 0xf8));
        p.drawText(QPointF(32, 48), "Plug in with USB, or connect on the Wi-Fi page.");
        p.end();
        if (const char* file = std::getenv("FLOOR_SIZE_FILE")) {  // the size of every frame
            QFile out(QString::fromLocal8Bit(file));
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                out.write(QByteArray::number(width()) + ' ' + QByteArray::number(height()));
        }
        if (stamped_) return;
        stamped_ = true;
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        if (const char* file = std::getenv("FLOOR_STAMP_FILE")) {
            QFile out(QString::fromLocal8Bit(file));
            if (out.open(QIODevice::WriteOnly))
                out.write(std::to_string(
                              std::chrono::duration_cast<std::chrono::nanoseconds>(now).count())
                              .c_str());
        }
    }

private:
    bool stamped_ = false;
};

// adb with these arguments, to its end: what it wrote on standard output (standard error is read
// and dropped).
std::string run_adb(std::vector<std::string> args) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    args.insert(args.begin(), "adb");
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int started = ::posix_spawnp(&pid, "adb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    std::string text;
    std::array<pollfd, 2> fds{pollfd{out[0], POLLIN, 0}, pollfd{err[0], POLLIN, 0}};
    while (started == 0 && (fds[0].fd >= 0 || fds[1].fd >= 0)) {
        if (::poll(fds.data(), fds.size(), -1) < 0) break;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            std::array<char, 65536> buffer;
            const ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (got > 0 && i == 0) text.append(buffer.data(), static_cast<std::size_t>(got));
            if (got <= 0) fds[i].fd = -1;
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    if (started == 0) ::waitpid(pid, nullptr, 0);
    return text;
}

// The serials a listing names in state "device".
std::set<std::string> ready_phones(const std::string& listing) {
    std::set<std::string> ready;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line) && !line.starts_with("List of devices attached")) {}
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string serial, state;
        if (words >> serial >> state && state == "device") ready.insert(serial);
    }
    return ready;
}

// One job at a time on a thread of its own; its result is taken on a later pass.
template <class T>
class Slot {
public:
    ~Slot() {
        if (worker_.joinable()) worker_.join();
    }
    bool busy() const { return worker_.joinable(); }
    void start(std::function<T()> job) {
        done_ = false;
        worker_ = std::thread([this, job = std::move(job)] {
            result_ = job();
            done_ = true;
        });
    }
    std::optional<T> take() {
        if (!worker_.joinable() || !done_) return std::nullopt;
        worker_.join();
        return std::move(result_);
    }

private:
    std::thread worker_;
    std::atomic<bool> done_ = false;
    T result_{};
};

// A single-shot precise timer armed again `period` after each pass ends.
class Loop {
public:
    Loop(std::chrono::milliseconds period, std::function<void()> pass) : pass_(std::move(pass)) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(period);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            pass_();
            timer_.start();
        });
        timer_.start();
    }

private:
    QTimer timer_;
    std::function<void()> pass_;
};

// The adb work of the 150 ms loop.
class Polling {
public:
    void pass() {
        using Clock = std::chrono::steady_clock;
        const auto now = Clock::now();
        if (!listing_.busy() && (!last_listing_ || now - *last_listing_ > 2s)) {
            listing_.start([] { return run_adb({"devices", "-l"}); });
            last_listing_ = now;
        }
        if (auto listing = listing_.take()) ready_ = ready_phones(*listing);
        if (auto levels = battery_.take()) read_ = std::move(*levels);
        const bool missing = std::ranges::any_of(
            ready_, [&](const auto& serial) { return !read_.contains(serial); });
        const bool due = !last_battery_ || now - *last_battery_ >= 60s ||
                         (missing && now - *last_battery_ >= 5s);
        if (due && !battery_.busy()) {
            last_battery_ = now;
            battery_.start([serials = ready_] {
                std::set<std::string> read;
                for (const auto& serial : serials)
                    if (run_adb({"-s", serial, "shell", "dumpsys", "battery"}).find("level:") !=
                        std::string::npos)
                        read.insert(serial);
                return read;
            });
        }
    }

private:
    Slot<std::string> listing_;
    Slot<std::set<std::string>> battery_;
    std::set<std::string> ready_, read_;
    std::optional<std::chrono::steady_clock::time_point> last_listing_, last_battery_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Floor window;
    window.setWindowTitle("Floor");
    window.resize(1120, 780);
    window.show();
    const bool poll_adb = argc > 1 && std::strcmp(argv[1], "--poll-adb") == 0;
    std::optional<Polling> polling;
    std::optional<Loop> tick, menu_bar;
    if (poll_adb) {
        polling.emplace();
        tick.emplace(150ms, [&] { polling->pass(); });
        menu_bar.emplace(250ms, [] {});
    }
    return app.exec();
}
