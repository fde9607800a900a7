// The test probe: what the window and the tray show, written to the file that
// POCKETGLASS_TEST_PROBE names, and the UI thread's longest pause from a heartbeat timer.
#include "test_probe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "layout.hpp"
#include "lru_cache.hpp"
#include "text_input.hpp"
#include "tray.hpp"

namespace kit::test_probe {

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC on Linux
// The heartbeat's period. beat subtracts it from each measured gap, so a timer that fires exactly
// on time counts as a pause of 0 ms.
constexpr std::chrono::milliseconds heartbeat{10};
// Pauses at or above this go into "pauses" and force a rewrite even when they are not the longest
// so far.
constexpr double noted_pause_ms = 20;
// The cap on "pauses": appending a 65th entry drops the oldest one.
constexpr qsizetype kept_pauses = 64;

// Steady-clock nanoseconds. Every *_ns field and the pause timing use this clock, so those values
// compare with one another but not with wall-clock time.
std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

QJsonArray strings(const std::vector<std::string>& texts) {
    QJsonArray out;
    for (const auto& t : texts) out.append(QString::fromStdString(t));
    return out;
}

// The node's laid-out box as [x, y, w, h], used for "box" in both "elements" and "inputs".
QJsonArray box(const LayoutNode& n) { return QJsonArray{n.box.x, n.box.y, n.box.w, n.box.h}; }

// Walks the layout depth first. It fills `out` with every node that has an id and `inputs` with
// every node holding a text input, so one node can land in both. A repeated key overwrites the
// earlier one: of two inputs with one placeholder, only the one walked last stays.
void collect_elements(const LayoutNode& n, QJsonObject& out, QJsonObject& inputs) {
    // Only input content with a handle counts. A null handle leaves the node out of "inputs".
    if (const auto* in = std::get_if<InputContent>(&n.element->element_content()); in && in->input)
        inputs.insert(QString::fromStdString(in->input->placeholder()),
                      QJsonObject{{"box", box(n)}, {"focused", in->input->has_focus()}});
    // A node without an id is left out of "elements", but its children are still walked below.
    if (const ElementId* id = n.id()) {
        // A switch counts as clickable even when it has no click handler of its own.
        bool clickable = n.element->click_handler() ||
                         std::holds_alternative<SwitchContent>(n.element->element_content());
        out.insert(
            QString::fromStdString(id->to_string()),
            QJsonObject{
                {"box", box(n)}, {"clickable", clickable}, {"texts", strings(texts(*n.element))}});
    }
    for (const auto& child : n.children) collect_elements(child, out, inputs);
}

// An id, "" for an element without one, or null for no element.
QJsonValue element_name(const std::optional<std::string>& id) {
    return id ? QJsonValue(QString::fromStdString(*id)) : QJsonValue();
}

QJsonArray menu_entries(const std::vector<TrayMenu::Entry>& entries) {
    QJsonArray out;
    for (const auto& e : entries) {
        // A separator carries no title or enabled flag, only {"separator": true}.
        if (e.kind == TrayMenu::Entry::Kind::Separator) {
            out.append(QJsonObject{{"separator", true}});
            continue;
        }
        QJsonObject item{{"title", QString::fromStdString(e.title)}, {"enabled", e.enabled}};
        // Only submenus get "items", built by the same recursion; plain items have none.
        if (e.kind == TrayMenu::Entry::Kind::Submenu)
            item.insert("items", menu_entries(e.children));
        out.append(item);
    }
    return out;
}

// Writes the probe's file on a thread of its own, replaced whole by a rename: the file system can
// keep a rename waiting for tens of milliseconds while other programs write much, and the UI
// thread's pauses are what the probe measures. A document not yet written gives way to a newer
// one. Nothing is synced to disk: the file needs to outlive nothing but the test.
class FileWriter {
public:
    // The temporary file is the target's path plus ".tmp", so the rename stays within one
    // directory.
    explicit FileWriter(std::string path) : path_(std::move(path)), temporary_(path_ + ".tmp") {
        // The detached thread keeps using `this`, so the writer must never be destroyed. The Probe
        // that owns it is never deleted.
        std::thread([this] { run(); }).detach();  // lives as long as the probe: for good
    }
    // Overwrites any document still waiting. If several puts arrive during one write, only the
    // last of them is written after it.
    void put(QByteArray bytes) {
        {
            std::lock_guard lock(mutex_);
            next_ = std::move(bytes);
        }
        ready_.notify_one();
    }

private:
    // Takes the pending document under the lock and writes it after unlocking, so put never waits
    // on the disk.
    [[noreturn]] void run() {
        for (;;) {
            QByteArray bytes;
            {
                std::unique_lock lock(mutex_);
                // The predicate covers spurious wakeups and a put that arrived before this wait
                // began.
                ready_.wait(lock, [this] { return next_.has_value(); });
                bytes = std::move(*next_);
                // Cleared before unlocking, so a put made during the write below queues the next
                // document.
                next_.reset();
            }
            write(bytes);
        }
    }
    void write(const QByteArray& bytes) const {
        // O_TRUNC keeps the tail of a longer, older document from surviving a shorter one.
        int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // A temporary file that cannot be opened drops this document; the next put tries again.
        if (fd < 0) return;
        bool written = true;
        // Loops over short writes until every byte is out.
        for (qsizetype done = 0; written && done < bytes.size();) {
            ssize_t n = ::write(fd, bytes.constData() + done,
                                static_cast<std::size_t>(bytes.size() - done));
            // An interrupted write is retried. Any other error, or a write of zero bytes, ends the
            // loop with written false.
            if (n < 0 && errno == EINTR) continue;
            written = n > 0;
            if (written) done += n;
        }
        ::close(fd);
        // On a partial write or a failed rename the temporary file is removed, and the last
        // complete document stays at the path. Readers therefore only ever see whole documents.
        if (!written || std::rename(temporary_.c_str(), path_.c_str()) != 0)
            ::unlink(temporary_.c_str());
    }

    const std::string path_, temporary_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<QByteArray> next_;
};

// Keeps the latest frame's JSON plus counters that the other calls update. Each change rebuilds
// the full document in write, so every file carries the newest value of every field.
class Probe {
public:
    explicit Probe(const QString& file) : file_(QFile::encodeName(file).toStdString()) {}

    void frame(unsigned long window, float width, float height, const LayoutNode& laid,
               const std::optional<Pointer>& pointer, bool settled,
               const std::vector<CacheUse>& caches) {
        // The first frame stamps first_frame_ns and starts the heartbeat. Later frames only add to
        // the count.
        if (frames_++ == 0) {
            first_frame_ns_ = now_ns();
            start_heartbeat();
        }
        QJsonObject elements, inputs, kept;
        collect_elements(laid, elements, inputs);
        // Cache names are converted from their data and size, not read up to a terminating null.
        for (const CacheUse& use : caches)
            kept.insert(QString::fromUtf8(use.name.data(), static_cast<qsizetype>(use.name.size())),
                        QJsonObject{{"cost", static_cast<qint64>(use.cost)},
                                    {"budget", static_cast<qint64>(use.budget)},
                                    {"bytes", use.bytes}});
        // frame_ is replaced whole, so a "pointer" from an earlier frame vanishes when this frame
        // has none.
        frame_ = QJsonObject{{"window", static_cast<qint64>(window)},
                             {"size", QJsonArray{width, height}},
                             {"elements", elements},
                             {"inputs", inputs},
                             {"texts", strings(texts(*laid.element))},
                             {"caches", kept}};
        if (pointer)
            frame_.insert("pointer", QJsonObject{{"at", QJsonArray{pointer->x, pointer->y}},
                                                 {"target", element_name(pointer->target)}});
        settled_ = settled;
        write();
    }
    void settle(bool settled) {
        // Writes only on a change: two settle(true) calls in a row write once.
        if (std::exchange(settled_, settled) != settled) write();
    }
    void wheel() {
        ++wheels_;
        write();
    }
    void release(const std::optional<std::string>& took) {
        ++releases_;
        // took_ is overwritten on every release and becomes null when no handler ran.
        // last_click_ns moves only when one did.
        took_ = element_name(took);
        if (took) last_click_ns_ = now_ns();
        write();
    }
    void window_opening() {
        // Only the first reading sticks. A reading of 0 (statm unreadable) lets a later call try
        // again. Nothing is written here; the value appears in the next write.
        if (rss_before_window_ == 0) rss_before_window_ = resident_bytes();
    }
    // Members of "tray" to set; an empty object removes it.
    void tray(const QJsonObject& members) {
        // An empty object clears the tray. A non-empty one merges into it, so tray_menu keeps the
        // title and tooltip that tray_text set.
        if (members.isEmpty()) tray_ = {};
        for (auto it = members.begin(); it != members.end(); ++it)
            tray_.insert(it.key(), it.value());
        write();
    }

private:
    // The second field of statm is resident pages. For example, 5000 pages with 4096-byte pages
    // gives 20,480,000 bytes.
    static std::int64_t resident_bytes() {
        long long pages = 0, resident = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "re")) {
            // A parse failure yields 0 rather than a partial reading.
            if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2) resident = 0;
            std::fclose(statm);
        }
        return resident * ::sysconf(_SC_PAGESIZE);
    }
    // Runs only with an application and a non-empty POCKETGLASS_TEST_PROBE_PAUSES. The timer is
    // parented to the application and lives as long as it does.
    void start_heartbeat() {
        auto* app = QCoreApplication::instance();
        const char* pauses = std::getenv("POCKETGLASS_TEST_PROBE_PAUSES");
        if (!app || !pauses || !*pauses) return;
        // thread-self names the calling thread. If the open fails, schedstat_ stays -1 and the
        // run-queue correction reads as 0.
        schedstat_ = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        auto* timer = new QTimer(app);
        // A precise timer keeps Qt's timer slack from showing up as pauses.
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, [this] { beat(); });
        timer->start(heartbeat);
    }
    // Nanoseconds this thread has spent runnable but waiting for a processor.
    std::int64_t runqueue_wait_ns() const {
        char text[128] = {};
        // pread at offset 0 rereads the file from the start each time without seeking. Reading one
        // byte less than the zeroed buffer keeps the text null-terminated for sscanf.
        if (schedstat_ < 0 || ::pread(schedstat_, text, sizeof text - 1, 0) <= 0) return 0;
        long long on_cpu = 0, waiting = 0;
        std::sscanf(text, "%lld %lld", &on_cpu, &waiting);
        return waiting;
    }
    void beat() {
        std::int64_t now = now_ns(), waited = runqueue_wait_ns();
        // The first beat only sets the baseline for the next one.
        if (last_beat_ns_) {
            // Elapsed time, minus the growth in run-queue wait, minus the period. Example: a 45 ms
            // gap with 5 ms more waiting gives 30 ms, which is noted. A 12 ms gap with no waiting
            // gives 2 ms, which is not.
            auto late = (now - last_beat_ns_) - (waited - last_waited_ns_) -
                        std::chrono::nanoseconds(heartbeat).count();
            // A timer that fires early would give a negative value; it is clamped to 0.
            double ms = static_cast<double>(std::max<std::int64_t>(late, 0)) / 1e6;
            if (ms >= noted_pause_ms) {
                pauses_.append(QJsonObject{{"at_ns", static_cast<qint64>(now)}, {"ms", ms}});
                if (pauses_.size() > kept_pauses) pauses_.removeFirst();
            }
            // Rewrites when the longest pause grows or when a pause is noted, even if it is not
            // the longest.
            if (ms > longest_pause_ms_ || ms >= noted_pause_ms) {
                longest_pause_ms_ = std::max(longest_pause_ms_, ms);
                write();
            }
        }
        // Read again: writing the file is part of the next stretch, not of this one.
        last_beat_ns_ = now_ns();
        last_waited_ns_ = runqueue_wait_ns();
    }
    void write() {
        // Before the first frame, frame_ is empty, so a click or tray change writes only the
        // counters.
        QJsonObject doc = frame_;
        doc.insert("pid", static_cast<qint64>(::getpid()));
        doc.insert("frames", static_cast<qint64>(frames_));
        doc.insert("first_frame_ns", static_cast<qint64>(first_frame_ns_));
        doc.insert("last_click_ns", static_cast<qint64>(last_click_ns_));
        doc.insert("settled", settled_);
        doc.insert("wheels", static_cast<qint64>(wheels_));
        doc.insert("releases", static_cast<qint64>(releases_));
        doc.insert("took", took_);
        doc.insert("longest_pause_ms", longest_pause_ms_);
        doc.insert("pauses", pauses_);
        doc.insert("rss_before_window", static_cast<qint64>(rss_before_window_));
        // "tray" is left out entirely while there is none.
        if (!tray_.isEmpty()) doc.insert("tray", tray_);
        // Compact JSON is handed to the writer thread, so the UI thread does no file I/O here.
        file_.put(QJsonDocument(doc).toJson(QJsonDocument::Compact));
    }

    FileWriter file_;
    QJsonObject frame_, tray_;
    QJsonArray pauses_;
    QJsonValue took_;
    bool settled_ = false;
    std::uint64_t frames_ = 0, wheels_ = 0, releases_ = 0;
    std::int64_t first_frame_ns_ = 0, last_click_ns_ = 0, rss_before_window_ = 0;
    double longest_pause_ms_ = 0;
    // Stays -1 unless the heartbeat opened schedstat.
    int schedstat_ = -1;
    // last_beat_ns_ of 0 means no beat has happened yet.
    std::int64_t last_beat_ns_ = 0, last_waited_ns_ = 0;
};

// Made on first use and never destroyed: its timer belongs to the Qt application.
Probe* probe() {
    // The environment variable is read once, on first use. Changing it later has no effect.
    static Probe* instance = []() -> Probe* {
        const char* file = std::getenv("POCKETGLASS_TEST_PROBE");
        // With the variable unset or empty, every entry point below does nothing.
        if (!file || !*file) return nullptr;
        return new Probe(QString::fromLocal8Bit(file));
    }();
    return instance;
}

}  // namespace

bool enabled() { return probe() != nullptr; }

void window_opening() {
    if (auto* p = probe()) p->window_opening();
}

void frame_painted(unsigned long window, float width, float height, const LayoutNode& laid,
                   const std::optional<Pointer>& pointer, bool settled,
                   const std::vector<CacheUse>& caches) {
    if (auto* p = probe()) p->frame(window, width, height, laid, pointer, settled, caches);
}

void settled(bool settled) {
    if (auto* p = probe()) p->settle(settled);
}

void wheeled() {
    if (auto* p = probe()) p->wheel();
}

void released(const std::optional<std::string>& took) {
    if (auto* p = probe()) p->release(took);
}

void tray_text(const std::optional<std::string>& title, const std::string& tooltip) {
    if (auto* p = probe())
        p->tray({{"title", title ? QJsonValue(QString::fromStdString(*title)) : QJsonValue()},
                 {"tooltip", QString::fromStdString(tooltip)}});
}

void tray_menu(const TrayMenu& menu) {
    // Replaces only the "menu" member, leaving title and tooltip as they are.
    if (auto* p = probe()) p->tray({{"menu", menu_entries(menu.entries())}});
}

void tray_removed() {
    // The empty object clears the tray, so "tray" drops out of the document.
    if (auto* p = probe()) p->tray({});
}

}  // namespace kit::test_probe
