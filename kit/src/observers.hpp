// Observer lists of the application object (quit, refresh all windows) and the subscription that
// keeps one observer registered.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace kit {

class App;

// Keeps a registration alive; dropping it unregisters. Safe to drop after the list is gone.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    // Keeps the observer registered for as long as the list lives.
    void detach() { cancel_ = {}; }
    void reset() {
        if (auto cancel = std::exchange(cancel_, {})) cancel();
    }

private:
    std::function<void()> cancel_;
};

// Observers called in the order they were added. An observer may add or drop observers while the
// list notifies: one dropped on the way is not called any more, one added is called next time.
class ObserverList {
public:
    using Observer = std::function<void(App&)>;

    ObserverList() : entries_(std::make_shared<Entries>()) {}

    [[nodiscard]] Subscription add(Observer observer) {
        auto id = next_id_++;
        entries_->emplace(id, std::move(observer));
        return Subscription([weak = std::weak_ptr<Entries>(entries_), id] {
            if (auto entries = weak.lock()) entries->erase(id);
        });
    }

    void notify(App& app) const {
        auto entries = entries_;  // the list itself may be dropped by an observer
        std::vector<std::uint64_t> ids;
        for (const auto& entry : *entries) ids.push_back(entry.first);
        for (auto id : ids) {
            auto it = entries->find(id);
            if (it == entries->end()) continue;
            auto observer = it->second;
            observer(app);
        }
    }

    std::size_t size() const { return entries_->size(); }

private:
    using Entries = std::map<std::uint64_t, Observer>;
    std::shared_ptr<Entries> entries_;
    std::uint64_t next_id_ = 1;
};

}  // namespace kit
