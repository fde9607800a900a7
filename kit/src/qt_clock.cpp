// The application's clock: one single-shot precise QTimer per scheduled callback.
#include <QObject>
#include <QTimer>

#include <unordered_map>

#include "timers.hpp"

namespace kit {
namespace {

class QtClock : public Clock {
public:
    Id schedule(Millis delay, std::function<void()> callback) override {
        auto id = next_id_++;
        auto* timer = new QTimer(&owner_);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, &owner_,
                         [this, id, callback = std::move(callback)]() mutable {
                             auto run = std::move(callback);
                             forget(id);  // deletes the timer, and with it this closure
                             run();
                         });
        timers_.emplace(id, timer);
        timer->start(std::max(delay, Millis{0}));
        return id;
    }
    void cancel(Id id) override { forget(id); }
    bool pending(Id id) const override { return timers_.contains(id); }

private:
    void forget(Id id) {
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        it->second->stop();
        it->second->deleteLater();
        timers_.erase(it);
    }

    QObject owner_;
    Id next_id_ = 1;
    std::unordered_map<Id, QTimer*> timers_;
};

}  // namespace

std::shared_ptr<Clock> make_qt_clock() { return std::make_shared<QtClock>(); }

}  // namespace kit
