// A mutex that owns its value and becomes unusable ("poisoned") when an exception escapes while
// it is held, so that state left half-changed by a failure is never seen again.
#pragma once

#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <utility>

// Why a lock was not given.
enum class LockFailure {
    Poisoned,  // an exception escaped while an earlier holder had it
    Busy,      // held elsewhere (try_lock only)
};

template <class T>
class PoisonMutex {
public:
    // Access to the value while the lock is held. Destroyed during unwinding of an exception
    // that was not yet in flight when the lock was taken, it poisons the mutex.
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)),
              lock_(std::move(other.lock_)),
              exceptions_at_lock_(other.exceptions_at_lock_) {}
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (owner_ && std::uncaught_exceptions() > exceptions_at_lock_)
                owner_->poisoned_.store(true);
        }

        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class PoisonMutex;
        Guard(PoisonMutex& owner, std::unique_lock<std::mutex> lock)
            : owner_(&owner),
              lock_(std::move(lock)),
              exceptions_at_lock_(std::uncaught_exceptions()) {}

        PoisonMutex* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_lock_;
    };

    template <class... Args>
    explicit PoisonMutex(Args&&... args) : value_(std::forward<Args>(args)...) {}

    // Waits for the lock; a poisoned mutex is released again at once.
    std::expected<Guard, LockFailure> lock() {
        std::unique_lock lock(mutex_);
        if (poisoned_.load()) return std::unexpected(LockFailure::Poisoned);
        return Guard(*this, std::move(lock));
    }

    // Never waits.
    std::expected<Guard, LockFailure> try_lock() {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return std::unexpected(LockFailure::Busy);
        if (poisoned_.load()) return std::unexpected(LockFailure::Poisoned);
        return Guard(*this, std::move(lock));
    }

    bool poisoned() const { return poisoned_.load(); }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_;
};
