// Work split over the pool: every task runs once, and what this thread does meanwhile overlaps
// the pool's threads taking tasks.
#include "parallel.hpp"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <thread>

#include "testing.hpp"

namespace {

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
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (elsewhere.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        overlapped = elsewhere.load() > 0;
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

}  // namespace
