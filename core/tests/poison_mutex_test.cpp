// The poisonable mutex: only an exception escaping while it is held makes it unusable.
#include "poison_mutex.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

// `run` drives a fresh mutex, and `poisons` is the state expected afterwards.
struct Scenario {
    const char* name;
    std::function<void(PoisonMutex<int>&)> run;
    bool poisons;
};

// Runs `body` while the lock is held and lets any exception leave the holding scope.
void holding(PoisonMutex<int>& m, const std::function<void(int&)>& body) {
    auto guard = m.lock();
    // On a failed lock the assertion returns at once and `body` never runs.
    ASSERT_TRUE(guard);
    body(**guard);
}

// Destroyed by the throw in its own scope, so its lock is taken while an exception is in flight
// that never leaves the guard's scope.
struct ThrowsWhileUnwinding {
    PoisonMutex<int>* mutex;
    ~ThrowsWhileUnwinding() {
        // Taken and released normally while another exception unwinds: that is not a failure
        // of this holder.
        auto guard = mutex->lock();
        if (guard) **guard += 1;
    }
};

const Scenario scenarios[] = {
    {"plain use", [](auto& m) { holding(m, [](int& v) { v = 7; }); }, false},
    {"exception escapes while held",
     [](auto& m) {
         try {
             holding(m, [](int&) { throw std::runtime_error("boom"); });
         } catch (const std::runtime_error&) {}
     },
     true},
    {"exception caught before release",
     [](auto& m) {
         holding(m, [](int&) {
             try {
                 throw std::runtime_error("handled");
             } catch (const std::runtime_error&) {}
         });
     },
     false},
    {"held during another exception's unwinding",
     [](auto& m) {
         try {
             ThrowsWhileUnwinding locker{&m};
             throw std::runtime_error("elsewhere");
         } catch (const std::runtime_error&) {}
     },
     false},
};

// Both `lock` and `try_lock` are checked after each scenario. A poisoned mutex refuses both with
// Poisoned rather than Busy.
TEST(PoisonMutex, OnlyAnEscapingExceptionPoisons) {
    for (const auto& s : scenarios) {
        SCOPED_TRACE(s.name);
        PoisonMutex<int> m(0);
        s.run(m);
        EXPECT_EQ(m.poisoned(), s.poisons);
        for (bool wait : {true, false}) {
            auto guard = wait ? m.lock() : m.try_lock();
            EXPECT_EQ(guard.has_value(), !s.poisons);
            if (!guard) {
                EXPECT_EQ(guard.error(), LockFailure::Poisoned);
            }
        }
    }
}

// A change made through a guard stays after release. `try_lock` reports Busy while another thread
// holds the lock.
TEST(PoisonMutex, ChangesPersistAndTryLockReportsBusy) {
    PoisonMutex<std::string> m("a");
    { **m.lock() += "b"; }
    EXPECT_EQ(**m.lock(), "ab");

    // `held` tells this thread the holder has the lock; `release` keeps it held until `try_lock`
    // has been seen to fail.
    std::promise<void> held, release;
    std::thread holder([&] {
        auto guard = m.lock();
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    auto tried = m.try_lock();
    ASSERT_FALSE(tried);
    EXPECT_EQ(tried.error(), LockFailure::Busy);
    release.set_value();
    holder.join();
    EXPECT_TRUE(m.try_lock());
}

}  // namespace
