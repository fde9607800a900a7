// Work split over the pool: every task runs once, what this thread does meanwhile overlaps the
// pool's threads taking tasks, and an exception comes out on this thread.
#include "parallel.hpp"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "testing.hpp"
#include "wait.hpp"

namespace {

// Tries close together, bounded should the pool never take a task.
const Wait brief{.limit = std::chrono::seconds(10), .interval = std::chrono::milliseconds(1)};

TEST(Parallel, EveryTaskRunsOnceAndMeanwhileOverlapsThePool) {
    kit::testing::ensure_qt();
    if (QThreadPool::globalInstance()->maxThreadCount() < 2) GTEST_SKIP() << "a pool of one";
    constexpr int count = 16;
    std::atomic<int> runs[count] = {};
    std::atomic<int> elsewhere = 0;
    QThread* here = QThread::currentThread();
    std::vector<std::function<void()>> tasks;
    for (int i = 0; i < count; ++i)
        tasks.push_back([&, i] {
            ++runs[i];
            if (QThread::currentThread() != here) ++elsewhere;
        });
    bool overlapped = false;
    kit::run_in_parallel(tasks, [&] {
        // The pool's threads take tasks while this thread is busy with its own work.
        overlapped = wait_until([&] { return elsewhere.load() > 0; }, brief);
    });
    EXPECT_TRUE(overlapped);
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1);

    // With one task or none, meanwhile still runs, and so does the task.
    int single = 0, beside = 0;
    kit::run_in_parallel({[&] { ++single; }}, [&] { ++beside; });
    kit::run_in_parallel({}, [&] { ++beside; });
    EXPECT_EQ(single, 1);
    EXPECT_EQ(beside, 2);
}

// A task or the work done meanwhile throws while other tasks run: the call throws it on the
// calling thread, and only once every task begun has ended.
TEST(Parallel, AnExceptionComesOutOnTheCallingThreadOnceEveryBegunTaskHasEnded) {
    kit::testing::ensure_qt();
    if (QThreadPool::globalInstance()->maxThreadCount() < 2) GTEST_SKIP() << "a pool of one";
    enum class Thrower { PoolTask, CallingTask, Meanwhile };
    struct Case {
        const char* name;
        Thrower thrower;
    };
    for (Case c : {Case{"a task on a thread of the pool", Thrower::PoolTask},
                   Case{"a task on the calling thread", Thrower::CallingTask},
                   Case{"the work done meanwhile", Thrower::Meanwhile}}) {
        // Every row needs a thread of the pool; helpers of an earlier call may still hold them.
        QThreadPool::globalInstance()->waitForDone(10000);
        std::atomic<int> running = 0;  // tasks begun and not yet ended, but for the thrower
        std::atomic<bool> chosen = false, thrown = false, overlapped = false;
        QThread* here = QThread::currentThread();
        auto throw_beside_a_task = [&] {
            wait_until([&] { return running.load() > 0; }, brief);
            overlapped = running.load() > 0;
            thrown = true;
            throw std::bad_alloc();
        };
        std::vector<std::function<void()>> tasks(8, [&] {
            bool on_pool = QThread::currentThread() != here;
            if (c.thrower != Thrower::Meanwhile && on_pool == (c.thrower == Thrower::PoolTask) &&
                !chosen.exchange(true))
                throw_beside_a_task();
            ++running;
            wait_until([&] { return thrown.load(); }, brief);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            --running;
        });
        bool caught = false;
        try {
            kit::run_in_parallel(tasks, [&] {
                if (c.thrower == Thrower::Meanwhile) throw_beside_a_task();
            });
        } catch (const std::bad_alloc&) {
            caught = true;
            EXPECT_EQ(running.load(), 0) << c.name << ": a task begun is still running";
        }
        EXPECT_TRUE(caught) << c.name;
        EXPECT_TRUE(overlapped) << c.name;
    }
}

}  // namespace
