// Environment variables a test changes for its own time only: every test program runs many
// tests in one process, and a variable left behind (DISPLAY pointing at a display that ended with
// its test) breaks the tests after it. A variable is put back only once the threads the test
// started have ended: one of them may be reading the environment (every child's start copies
// it), and setenv may move or free what it reads.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "background_threads.hpp"

// Sets (or, with nothing, unsets) a variable and restores the old state on destruction, after
// the test's threads have ended.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        apply(value);
    }
    ~ScopedEnv() {
        (void)background_threads::expect_ended();
        apply(old_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void apply(const std::optional<std::string>& value) {
        if (value) ::setenv(name_.c_str(), value->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    std::string name_;
    std::optional<std::string> old_;
};

// Where a Qt application made while it lives shows its windows: offscreen, or on the X display
// `display` (":N"). There is no session bus either, so that Qt finds only an XEmbed tray, the
// test's own or none, never the desktop's.
class ScopedQtPlatform {
public:
    ScopedQtPlatform() : platform_("QT_QPA_PLATFORM", "offscreen") {}
    explicit ScopedQtPlatform(const std::string& display)
        : platform_("QT_QPA_PLATFORM", std::nullopt) {
        display_.emplace("DISPLAY", display);
    }
    // Offscreen with one screen of `width` × `height` device pixels: the offscreen platform's own
    // is 800 × 800, which a main window does not fit.
    struct Screen {
        int width, height;
    };
    explicit ScopedQtPlatform(Screen screen)
        : config_(std::filesystem::temp_directory_path() /
                  ("pocketglass-offscreen-" + std::to_string(::getpid()) + "-" +
                   std::to_string(next_config()) + ".json")),
          platform_("QT_QPA_PLATFORM", "offscreen:configfile=" + config_.string()) {
        std::ofstream(config_) << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": )"
                               << screen.width << R"(, "height": )" << screen.height
                               << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    }
    ~ScopedQtPlatform() {
        std::error_code ignored;
        if (!config_.empty()) std::filesystem::remove(config_, ignored);
    }
    ScopedQtPlatform(const ScopedQtPlatform&) = delete;
    ScopedQtPlatform& operator=(const ScopedQtPlatform&) = delete;

private:
    static int next_config() {
        static std::atomic<int> count{0};
        return count++;
    }

    std::filesystem::path config_;  // of a screen of our own, read as the application is made
    ScopedEnv platform_;
    ScopedEnv bus_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"};
    std::optional<ScopedEnv> display_;
};
