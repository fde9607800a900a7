// The shell in a running kit application: start-up, closing and re-opening the main window around
// the one root view, quitting with sessions of the fake engine running, a window that cannot open.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "app.hpp"
#include "process.hpp"
#include "kit_theme.hpp"
#include "menubar.hpp"
#include "prefs.hpp"
#include "shell.hpp"
#include "shell_support.hpp"
#include "testing.hpp"
#include "text_input.hpp"
#include "virtual_clock.hpp"
#include "wait.hpp"
#include "window.hpp"
#include "x11_windows.hpp"

namespace {

using namespace std::chrono_literals;
using shell_test::once;

std::shared_ptr<Pocketglass> root_view(kit::App& app) {
    auto* main = app.try_global<MainApp>();
    return main ? main->view : nullptr;
}

std::size_t open_windows(kit::App& app) {
    auto* open = app.try_global<kit::OpenWindows>();
    return open ? open->windows.size() : 0;
}

// Dispatches an action the way a key binding or menu does: by its registered name.
void give(kit::App& app, std::string_view name) {
    auto action = kit::actions::build(name);
    ASSERT_TRUE(action) << name;
    EXPECT_TRUE(app.dispatch(*action)) << name;
}

std::pair<float, float> window_size(const kit::Window& window) {
    return {window.width(), window.height()};
}

std::vector<std::string> menu_lines(kit::App& app) {
    std::vector<std::string> lines;
    for (const auto& menu : app.menus()) {
        lines.push_back(menu.title);
        for (const auto& item : menu.items) {
            auto keys = app.keystroke_for(*item.action);
            lines.push_back("  " + item.title + " → " + std::string(item.action->name()) + " " +
                            (keys ? keys->display() : ""));
        }
    }
    return lines;
}

TEST(Shell, StartUpPreparesEverythingThenOpensTheWindowFromATask) {
    test_support::FakeTools tools;
    shell_test::StderrCapture err;
    shell_test::QtApp qt;
    auto clock = std::make_shared<kit::VirtualClock>();
    qt.app.use_clock(clock);
    const std::string no_tray = "pocketglass: menu bar item failed: the desktop has no system tray";

    shell_test::run_steps(
        qt.app,
        [&](kit::App& app) {
            shell::start_up(app);
            // Everything but the window exists once the start-up steps have returned.
            EXPECT_EQ(kit::theme(app).mode, kit::ThemeMode::Dark);
            EXPECT_TRUE(app.has_global<Prefs>());
            EXPECT_TRUE(app.has_global<Live>());
            EXPECT_EQ(menu_lines(app), (std::vector<std::string>{
                                           "Pocketglass",
                                           "  Quit Pocketglass → pocket_glass::Quit Ctrl+Q",
                                           "Window",
                                           "  Close Window → pocket_glass::CloseWindow Ctrl+W",
                                       }));
            EXPECT_EQ(open_windows(app), 0u);
            EXPECT_FALSE(root_view(app));
            EXPECT_TRUE(shell::tracked_window().expired());
        },
        {
            once([&](kit::App& app) {
                ASSERT_EQ(open_windows(app), 1u);
                auto window = shell::tracked_window().lock();
                ASSERT_TRUE(window);
                EXPECT_EQ(window, app.try_global<kit::OpenWindows>()->windows.front());
                EXPECT_EQ(window_size(*window), (std::pair{1120.0f, 780.0f}));
                ASSERT_TRUE(root_view(app));
                EXPECT_FALSE(root_view(app)->menu_bar_item_exists());
            }),
            once([&](kit::App&) {
                // The menu-bar loop's first pass comes 250 ms after start-up.
                clock->advance(249ms);
                EXPECT_EQ(err.count(no_tray), 0u);
                clock->advance(1ms);
                EXPECT_EQ(err.count(no_tray), 1u);
                clock->advance(500ms);
                EXPECT_EQ(err.count(no_tray), 1u) << "the same failure again is not repeated";
            }),
        });
}

// Once the window has drawn its first frame, it prepares every other page at a later turn of the
// UI thread: each page's first frame then finds its icons and box pictures drawn, at the window's
// device pixel ratio (ctest runs this at a QT_SCALE_FACTOR of 2 too).
TEST(Shell, AfterTheFirstFrameEveryOtherPageIsPrepared) {
    test_support::FakeTools tools;
    shell_test::QtApp qt;
    shell_test::run_steps(
        qt.app, shell::start_up,
        {
            [](kit::App&) {
                auto window = shell::tracked_window().lock();
                return window && window->prepared_trees() == 7;
            },
            once([&](kit::App& app) {
                auto window = shell::tracked_window().lock();
                std::size_t icons = window->icon_renders(),
                            pictures = kit::testing::picture_renders(app);
                for (Page page : {Page::Creator, Page::Camera, Page::Desktop, Page::Game,
                                  Page::Wifi, Page::Doctor, Page::Settings}) {
                    root_view(app)->page = page;
                    ASSERT_TRUE(window->save_png(kit::testing::output_dir() / "prepared.png"));
                }
                EXPECT_EQ(window->icon_renders(), icons);
                EXPECT_EQ(kit::testing::picture_renders(app), pictures);
            }),
        });
}

TEST(Shell, ClosingAndReopeningKeepsTheRootViewWithNewWifiInputs) {
    test_support::FakeTools tools;
    shell_test::write_prefs(false);
    shell_test::QtApp qt;
    qt.app.use_clock(std::make_shared<kit::VirtualClock>());
    std::shared_ptr<Pocketglass> view;
    std::weak_ptr<kit::Window> first;

    shell_test::run_steps(
        qt.app, shell::start_up,
        {
            once([&](kit::App& app) {
                view = root_view(app);
                ASSERT_TRUE(view);
                first = shell::tracked_window();
                view->page = Page::Settings;
                view->selected = "R58M";
                view->connect_input = kit::TextInput::create("IP address and port");
                view->connect_input->set_text("192.168.1.20:5555");
                view->pair_code_input = kit::TextInput::create("Pairing code");
                first.lock()->resize(900, 600);
                give(app, CloseWindow::NAME);
                EXPECT_EQ(open_windows(app), 1u) << "the window goes at the next turn";
            }),
            once([&](kit::App& app) {
                EXPECT_EQ(open_windows(app), 0u);
                EXPECT_EQ(root_view(app), view);
                give(app, CloseWindow::NAME);  // no window: nothing happens
            }),
            once([&](kit::App& app) {
                EXPECT_EQ(root_view(app), view);
                shell::ensure_main_window(app);
                auto second = shell::tracked_window().lock();
                ASSERT_TRUE(second);
                EXPECT_NE(second, first.lock());
                EXPECT_EQ(open_windows(app), 1u);
                EXPECT_EQ(window_size(*second), (std::pair{1120.0f, 780.0f}));
                EXPECT_EQ(root_view(app), view);
                EXPECT_EQ(view->page, Page::Settings);
                EXPECT_EQ(view->selected, "R58M");
                EXPECT_FALSE(view->connect_input);
                EXPECT_FALSE(view->pair_code_input);
            }),
            once([&](kit::App& app) {
                auto second = shell::tracked_window().lock();
                shell::ensure_main_window(app);  // the window is there: no second one
                EXPECT_EQ(open_windows(app), 1u);
                EXPECT_EQ(shell::tracked_window().lock(), second);
            }),
        });
}

// A window re-opened onto the Wi-Fi page takes the focus into none of its text inputs, as none had
// it when the window closed: the window manager activates the new window after its first frame
// has placed them, and Qt gives a window activated without a focus the first input it can.
TEST(Shell, AReopenedWindowPutsTheFocusIntoNoTextInput) {
    test_support::FakeTools tools;
    shell_test::write_prefs(false);
    auto session = shell_test::private_display({.window_manager = true});
    shell_test::QtApp qt(session.display());
    std::shared_ptr<Pocketglass> view;
    std::weak_ptr<kit::Window> first;
    // The main window is active and shows the Wi-Fi page with its address input.
    auto active_with_input = [&](kit::App&) {
        auto window = shell::tracked_window().lock();
        if (!window || !window->is_active() || !view->connect_input || !window->laid_out())
            return false;
        auto texts = kit::texts(*window->laid_out()->element);
        return std::ranges::find(texts, "Connect with IP address and port") != texts.end();
    };

    shell_test::run_steps(qt.app, shell::start_up,
                          {
                              [&](kit::App& app) {
                                  view = root_view(app);
                                  auto window = shell::tracked_window().lock();
                                  return view && window && window->is_active();
                              },
                              once([&](kit::App&) {
                                  view->set_page(Page::Wifi);
                                  view->notify();
                              }),
                              active_with_input,
                              once([&](kit::App& app) {
                                  EXPECT_FALSE(view->connect_input->has_focus());
                                  first = shell::tracked_window();
                                  give(app, CloseWindow::NAME);
                              }),
                              [&](kit::App&) { return first.expired(); },
                              once([&](kit::App& app) { shell::ensure_main_window(app); }),
                              active_with_input,
                              once([&](kit::App&) {
                                  auto window = shell::tracked_window().lock();
                                  ASSERT_TRUE(window);
                                  EXPECT_NE(window, first.lock());
                                  EXPECT_FALSE(view->connect_input->has_focus());
                              }),
                          });
}

TEST(Shell, QuittingStopsEverySessionFirst) {
    test_support::FakeTools tools;
    tools.add_phone("A1", "device", "product:a model:Pixel_8 device:a");
    tools.add_phone("B2", "device", "product:b model:Galaxy_S23 device:b");
    shell_test::write_prefs(false);
    shell_test::QtApp qt;
    std::shared_ptr<Pocketglass> view;
    std::vector<int> engines;

    shell_test::run_steps(
        qt.app, shell::start_up,
        {
            [&](kit::App& app) {
                view = root_view(app);
                return view && view->profiles.contains("A1");
            },
            once([&](kit::App&) {
                view->start_for("A1", Mode::Mirror);
                view->start_for("B2", Mode::Game);  // waits for its profile and the first launch
            }),
            [&](kit::App&) {
                // A slow start may record itself after the session already counts as running.
                engines.clear();
                for (const auto& call : tools.scrcpy_calls())
                    if (std::ranges::find(call.argv, "--list-encoders") == call.argv.end() &&
                        std::ranges::find(call.argv, "--version") == call.argv.end())
                        engines.push_back(call.pid);
                return view->running == std::vector<std::string>{"A1", "B2"} && engines.size() == 2;
            },
            once([&](kit::App& app) { give(app, Quit::NAME); }),
        });

    auto lines = view->log.lines();
    for (const char* line : {"Session stopped for A1.", "Session stopped for B2."})
        EXPECT_NE(std::ranges::find(lines, line), lines.end()) << line;
    for (int pid : engines) EXPECT_TRUE(test_support::process_gone(pid)) << pid;
}

TEST(Shell, AWindowThatCannotOpenIsReportedAndLeavesNoRootView) {
    test_support::FakeTools tools;
    shell_test::StderrCapture err;
    kit::App app;  // no Qt application: no window can open
    const std::string line =
        "pocketglass: failed to open window: the Qt application has not been created";
    for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
        shell::ensure_main_window(app);
        EXPECT_EQ(err.count(line), attempt);
        EXPECT_FALSE(app.has_global<MainApp>());
        EXPECT_TRUE(shell::tracked_window().expired());
    }
}

// The program itself, started as the desktop would, on a private display.
class Program {
public:
    // The fake tools' environment (temporary HOME, PATH, knobs) is the test's own.
    Program(const X11Session& session, const std::filesystem::path& runtime_dir) {
        process::Command command{.program = POCKETGLASS_PROGRAM};
        for (const char* name : {"HOME", "PATH", "FAKE_ADB_DIR", "FAKE_SCRCPY_DIR"})
            command.set_env(name, std::getenv(name));
        command.set_env("DISPLAY", session.display());
        command.set_env("QT_QPA_PLATFORM", "xcb");
        command.set_env("XDG_RUNTIME_DIR", runtime_dir.string());
        command.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        command.set_env("POCKETGLASS_CONFIG_URL", shell_test::no_config_url);
        auto child = process::Child::spawn(command);
        if (!child) throw std::runtime_error(child.error());
        child_.emplace(std::move(*child));
    }
    ~Program() {
        if (running()) (void)child_->kill();
        (void)test_support::wait_exit(*child_);
    }
    int pid() const { return child_->pid(); }
    bool running() { return child_->try_wait().value_or(std::nullopt) == std::nullopt; }
    // Nothing for an end by a signal, or when it did not end within the wait's limit (it is
    // killed then).
    std::optional<int> exit_code() {
        auto status = test_support::wait_exit(*child_);
        if (!status || !WIFEXITED(status->raw)) return std::nullopt;
        return WEXITSTATUS(status->raw);
    }

private:
    std::optional<process::Child> child_;
};

TEST(Shell, ASecondLaunchBringsTheFirstOnesWindowBack) {
    test_support::FakeTools tools;
    shell_test::write_prefs(false);
    test_support::TempDir runtime;
    auto session = X11Session::start({.window_manager = true});
    ASSERT_TRUE(session) << session.error();
    x11_test::Display display(session->display());
    auto active_is = [&](const std::vector<unsigned long>& windows) {
        return windows.size() == 1 && session->active_window() == windows.front();
    };

    Program first(*session, runtime.path());
    std::vector<unsigned long> windows;
    ASSERT_TRUE(wait_until([&] {
        windows = display.client_windows_of(first.pid());
        return active_is(windows);
    }));
    display.close(windows.front());
    ASSERT_TRUE(wait_until([&] { return display.client_windows_of(first.pid()).empty(); }));
    EXPECT_TRUE(first.running()) << "closing the window does not quit";

    Program second(*session, runtime.path());
    EXPECT_EQ(second.exit_code(), 0);
    EXPECT_TRUE(wait_until([&] { return active_is(display.client_windows_of(first.pid())); }));

    // Behind another program's window, the one window comes to the front; no second one opens.
    process::Command other{.program =
                               std::string(POCKETGLASS_TESTING_BIN_DIR) + "/window_with_pid"};
    other.set_env("DISPLAY", session->display());
    auto other_child = process::Child::spawn(other);
    ASSERT_TRUE(other_child) << other_child.error();
    // Whether the window manager focuses a window that appears is its own decision; the user
    // activates it here, the request repeated until the window manager has taken the window.
    auto last_request = std::chrono::steady_clock::time_point{};
    ASSERT_TRUE(wait_until([&] {
        auto others = display.client_windows_of(other_child->pid());
        if (active_is(others)) return true;
        if (others.size() == 1 && std::chrono::steady_clock::now() - last_request > 1s) {
            session->activate(others.front());
            last_request = std::chrono::steady_clock::now();
        }
        return false;
    }));
    Program third(*session, runtime.path());
    EXPECT_EQ(third.exit_code(), 0);
    EXPECT_TRUE(wait_until([&] { return active_is(display.client_windows_of(first.pid())); }));
    EXPECT_TRUE(first.running());
    (void)other_child->kill();
    (void)test_support::wait_exit(*other_child);
}

}  // namespace
