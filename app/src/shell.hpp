// The program's frame on the desktop: the start-up steps, the two application actions, and the
// main window's life (open, bring back, close without quitting) around the one root view.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "actions.hpp"
#include "poison_mutex.hpp"
#include "window.hpp"

class Pocketglass;

namespace kit {
class App;
}

struct CloseWindow : kit::SimpleAction<CloseWindow> {
    static constexpr std::string_view NAME = "pocket_glass::CloseWindow";
};
struct Quit : kit::SimpleAction<Quit> {
    static constexpr std::string_view NAME = "pocket_glass::Quit";
};

// Keeps the root view once the first window has built it, so that it outlives a closed window.
struct MainApp {
    std::shared_ptr<Pocketglass> view;
};

namespace shell {

// The main window last opened; the handle goes stale when that window closes.
extern PoisonMutex<std::weak_ptr<kit::Window>> MAIN_WINDOW;

// Everything after the application object exists, in its fixed order; runs once on the UI thread.
void start_up(kit::App& app);
// 1120 × 780 centred, at least 860 × 560; less of both on a screen they do not fit (the kit's
// windows fit their screen).
kit::WindowOptions window_options();
// The root view for a window that has just opened: the one `Pocketglass`, made (with its poll
// loop and quit hook) for the first window, and prepared for a new window after that.
std::shared_ptr<Pocketglass> build_root_view(kit::App& app);
// Prepares the first frames of the pages `window` does not show, one page a turn of the UI
// thread (kit::Window::warm_up), so that no pause grows; `done` runs after the last.
void prepare_pages(std::weak_ptr<kit::Window> window, std::weak_ptr<Pocketglass> root,
                   kit::App& app, std::function<void()> done = {}, int from = 0);
// Brings the main window to the front, or opens a new one.
void ensure_main_window(kit::App& app);
// Closes the active window, else the main window; the application keeps running.
void close_active_window(const CloseWindow& action, kit::App& app);
// A copy of the handle in MAIN_WINDOW; empty when there is none or the mutex is poisoned.
std::weak_ptr<kit::Window> tracked_window();

}  // namespace shell
