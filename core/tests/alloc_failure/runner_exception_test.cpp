// The command runner when memory runs out while a child runs: the exception leaves the runner,
// the child does not stay behind. A binary of its own, since it replaces the global allocator:
// on this thread and on request, allocations from a given size on throw std::bad_alloc.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "process.hpp"
#include "../test_support.hpp"

namespace {

thread_local std::size_t failing_from = 0;  // 0: every allocation succeeds

void* allocate(std::size_t size) {
    if (failing_from != 0 && size >= failing_from) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

// Allocations of at least `size` bytes fail on this thread while it lives.
class AllocationsFail {
public:
    explicit AllocationsFail(std::size_t size) { failing_from = size; }
    ~AllocationsFail() { failing_from = 0; }
    AllocationsFail(const AllocationsFail&) = delete;
    AllocationsFail& operator=(const AllocationsFail&) = delete;
};

// This process's children that have ended and wait to be reaped.
int zombie_children() {
    int zombies = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string stat = test_support::read_file(entry.path() / "stat");
        const auto after_name = stat.rfind(')');
        if (after_name == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + after_name + 1, " %c %d", &state, &parent) != 2) continue;
        if (parent == ::getpid() && state == 'Z') ++zombies;
    }
    return zombies;
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

TEST(RunnerOutOfMemory, TheChildIsEndedAndReapedWhenTheRunnerThrows) {
    test_support::TempDir dir;
    const auto pid_file = dir / "pid";
    process::Command endless{.program = "/bin/sh",
                             .args = {"-c", "echo $$ > '" + pid_file.string() + "'; exec yes"}};
    {
        // The captured output grows until a buffer of 256 KiB cannot be had.
        AllocationsFail out_of_memory(256 * 1024);
        EXPECT_THROW((void)process::output_text(endless, std::chrono::seconds(20)), std::bad_alloc);
    }
    const pid_t pid = std::stoi(test_support::read_file(pid_file));
    EXPECT_EQ(::kill(pid, 0), -1);  // neither running nor a zombie
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(zombie_children(), 0);
}
