// The task runner: one outcome per task, handed out once, and the runner's own failure texts.
#include "tasks.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <stdexcept>

#include "wait.hpp"

namespace {

// Polls until the handle stops answering pending; returns that answer.
template <class T>
TaskPoll<T> outcome_of(TaskHandle<T>& handle) {
    // Starts as Pending. If wait_until gives up, the caller gets a pending answer, and its ASSERT
    // on done() or failed() stops that case.
    TaskPoll<T> answer{typename TaskPoll<T>::Pending{}};
    EXPECT_TRUE(wait_until([&] {
        // poll hands the outcome out only once, so the answer that ended the wait is kept rather
        // than polled again.
        answer = handle.poll();
        return !answer.pending();
    }));
    return answer;
}

// A ThreadStarter that never runs the body and reports an error; the runner must turn it into its
// "cannot start" text.
std::expected<void, std::string> refuse(tasks::ThreadBody) {
    return std::unexpected(std::string("Resource temporarily unavailable"));
}
std::expected<void, std::string> drop_without_running(tasks::ThreadBody body) {
    // The body is moved into a local that is destroyed on return while success is reported, so the
    // runner must notice a body gone without a result.
    auto gone = std::move(body);
    return {};
}

TEST(Tasks, OutcomesReachThePollerOnceWithTheRunnersTexts) {
    struct Case {
        const char* name;
        std::function<tasks::Outcome<int>()> job;
        tasks::ThreadStarter start;
        std::optional<int> value;
        std::string failure;
    };
    const Case cases[] = {
        {"value", [] { return tasks::Outcome<int>(7); }, tasks::start_worker, 7, ""},
        {"error text", [] { return tasks::Outcome<int>(std::unexpected("No phone.")); },
         tasks::start_worker, std::nullopt, "No phone."},
        {"exception", []() -> tasks::Outcome<int> { throw std::runtime_error("boom"); },
         tasks::start_worker, std::nullopt, "the background task panicked"},
        {"no thread", [] { return tasks::Outcome<int>(1); }, refuse, std::nullopt,
         "cannot start a background task: Resource temporarily unavailable"},
        {"body dropped", [] { return tasks::Outcome<int>(1); }, drop_without_running, std::nullopt,
         "the background task stopped without a result"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto handle = tasks::spawn(c.job, c.start);
        auto answer = outcome_of(handle);
        if (c.value) {
            ASSERT_NE(answer.done(), nullptr);
            EXPECT_EQ(*answer.done(), *c.value);
        } else {
            ASSERT_NE(answer.failed(), nullptr);
            EXPECT_EQ(*answer.failed(), c.failure);
        }
        // After the one outcome has been handed out, every later poll answers pending again.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(handle.poll().pending());
    }
}

TEST(Tasks, PendingUntilTheJobReturns) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto handle = tasks::spawn([release] {
        wait_until([&] { return release->load(); });
        return tasks::Outcome<std::string>("done");
    });
    // The job is blocked on release, so all five polls must stay pending.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(handle.poll().pending());
    *release = true;
    auto answer = outcome_of(handle);
    ASSERT_NE(answer.done(), nullptr);
    EXPECT_EQ(*answer.done(), "done");
}

TEST(Tasks, WorkerThreadCarriesTheCutName) {
    auto handle = tasks::spawn([] {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        return tasks::Outcome<std::string>(name);
    });
    auto answer = outcome_of(handle);
    ASSERT_NE(answer.done(), nullptr);
    // Linux keeps at most 15 characters of a thread name, so the runner's name arrives cut to
    // these 15.
    EXPECT_EQ(*answer.done(), "pocketglass-wor");
}

TEST(Tasks, ReplacedHandleLosesTheOlderOutcome) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto slot = std::optional(tasks::spawn([release, finished] {
        wait_until([&] { return release->load(); });
        *finished = true;
        return tasks::Outcome<int>(1);
    }));
    // Assigning a new handle destroys the first one while its job is still blocked.
    slot = tasks::spawn([] { return tasks::Outcome<int>(2); });
    *release = true;
    // Waits until the old job has returned its 1, so a leaked outcome would already be there when
    // the slot is polled.
    ASSERT_TRUE(wait_until([&] { return finished->load(); }));
    auto answer = outcome_of(*slot);
    ASSERT_NE(answer.done(), nullptr);
    // Only the replacing task's 2 may arrive; the older outcome is lost with its handle.
    EXPECT_EQ(*answer.done(), 2);
}

}  // namespace
