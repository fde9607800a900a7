// The application's clock: Qt's precise timers on one object of its own. A fired timer is killed
// before its callback runs; no timer object is made or deleted per callback, so a loop's pass
// costs the event loop one wake-up and nothing posted after it.
#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "timers.hpp"

namespace kit {
namespace {

class QtClock : public Clock {
public:
    Id schedule(Millis delay, std::function<void()> callback) override {
        const Id id = next_id_++;
        const int timer = owner_.startTimer(std::max(delay, Millis{0}), Qt::PreciseTimer);
        entries_.emplace(id, Entry{timer, std::move(callback)});
        if (timer != 0) ids_.emplace(timer, id);
        return id;
    }
    void cancel(Id id) override {
        auto it = entries_.find(id);
        if (it == entries_.end()) return;
        forget(it);
    }
    bool pending(Id id) const override { return entries_.contains(id); }

private:
    struct Entry {
        int timer;  // Qt's id, which Qt gives out again once killed; 0 when none could be started
        std::function<void()> callback;
    };

    class Owner : public QObject {
    public:
        explicit Owner(QtClock& clock) : clock_(clock) {}

    protected:
        void timerEvent(QTimerEvent* event) override { clock_.fire(event->timerId()); }

    private:
        QtClock& clock_;
    };

    void fire(int timer) {
        auto id = ids_.find(timer);
        if (id == ids_.end()) return;
        auto it = entries_.find(id->second);
        auto run = std::move(it->second.callback);
        forget(it);
        run();
    }
    void forget(std::unordered_map<Id, Entry>::iterator it) {
        if (it->second.timer != 0) {
            owner_.killTimer(it->second.timer);
            ids_.erase(it->second.timer);
        }
        entries_.erase(it);
    }

    Owner owner_{*this};
    Id next_id_ = 1;
    std::unordered_map<Id, Entry> entries_;
    std::unordered_map<int, Id> ids_;  // Qt's timer id to ours
};

}  // namespace

std::shared_ptr<Clock> make_qt_clock() { return std::make_shared<QtClock>(); }

}  // namespace kit
