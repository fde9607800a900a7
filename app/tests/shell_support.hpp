// Shared by the shell and menu-bar tests: a kit application with its own Qt application, on the
// offscreen platform or on a private X display, and steps run at turns of its event loop.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include "../../core/tests/test_support.hpp"
#include "application.hpp"
#include "paths.hpp"
#include "scoped_env.hpp"
#include "x11_session.hpp"

namespace shell_test {

// A private X display for a Qt application of this process, made before the application.
inline X11Session private_display(X11SessionOptions options) {
    auto session = X11Session::start(options);
    if (!session) throw std::runtime_error(session.error());
    return std::move(*session);
}

// For the configuration loop of a start-up: a file that does not exist, so that no test
// reaches the network.
inline constexpr const char* no_config_url = "file:///nonexistent/pocketglass-config.json";

// A kit application that owns the Qt (widgets) application of this test: offscreen on a screen of
// 1920 × 1080, or on the X display `display`.
struct QtApp {
    ScopedQtPlatform platform{ScopedQtPlatform::Screen{1920, 1080}};
    ScopedEnv config{"POCKETGLASS_CONFIG_URL", no_config_url};
    int argc = 1;
    char name[16] = "pocketglass";
    char* argv[2] = {name, nullptr};
    kit::App app{argc, argv};

    QtApp() = default;
    explicit QtApp(const std::string& display) : platform(display) {}
};

// A step runs at a turn of the event loop; one that answers false is tried again a moment later
// (by posting, so that it works on a virtual clock too).
using Step = std::function<bool(kit::App&)>;

inline Step once(std::function<void(kit::App&)> step) {
    return [step = std::move(step)](kit::App& app) {
        step(app);
        return true;
    };
}

// Runs `launch` as the application's start, then the steps in order, then quits; returns when
// the application has ended (after its quit observers). A step that never holds fails the test
// after a generous limit instead of hanging it.
inline void run_steps(kit::App& app, std::function<void(kit::App&)> launch,
                      std::vector<Step> steps) {
    constexpr auto limit = std::chrono::seconds(90);
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t next = 0;
    std::function<void(kit::App&)> turn = [&](kit::App& app) {
        if (next == steps.size()) return app.quit();
        if (steps[next](app)) {
            ++next;
            deadline = std::chrono::steady_clock::now() + limit;
            app.post(turn);
        } else if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "step " << next << " did not come true";
            app.quit();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            app.post(turn);
        }
    };
    app.run([&](kit::App& app) {
        if (launch) launch(app);
        app.post(turn);
    });
}

// Writes "prefs.json" with the menu-bar item on or off (tests that are not about it keep the
// item away, so that no attempt to create it fills standard error).
inline void write_prefs(bool menu_bar) {
    auto dir = paths::data_dir();
    if (!dir) throw std::runtime_error("no data folder");
    test_support::write_file(
        *dir / "prefs.json",
        std::string("{\"menu_bar\":") + (menu_bar ? "true" : "false") + ",\"auto_connect\":true}");
}

// Standard error goes to a file while this lives, so that a test can read what arrived so far.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text() const {
        std::fflush(stderr);
        return test_support::read_file(file_);
    }
    // How many lines equal `line`.
    std::size_t count(const std::string& line) const {
        std::size_t n = 0;
        std::istringstream in(text());
        for (std::string l; std::getline(in, l);) n += l == line;
        return n;
    }

private:
    test_support::TempDir dir_;
    std::filesystem::path file_ = dir_ / "stderr";
    int saved_ = -1;
};

}  // namespace shell_test
