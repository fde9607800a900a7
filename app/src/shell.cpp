// The start-up steps and the main window's life. The window's content is a small view that
// hosts the one root view `Pocketglass`, which `MainApp` keeps across closed windows.
#include "shell.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "app.hpp"
#include "application.hpp"
#include "element.hpp"
#include "kit_theme.hpp"
#include "menubar.hpp"
#include "prefs.hpp"
#include "theme.hpp"
#include "view.hpp"

KIT_REGISTER_ACTION(CloseWindow);
KIT_REGISTER_ACTION(Quit);

PoisonMutex<std::weak_ptr<kit::Window>> shell::MAIN_WINDOW;

namespace {

// A main window's content: empty until the window has opened, then the root view. Opening the
// window first means a window that cannot open leaves no root view (and no poll loop) behind.
class MainView : public kit::View {
public:
    void show(std::shared_ptr<Pocketglass> root) {
        root_ = std::move(root);
        root_->attach(window());
        notify();
    }
    kit::Element render(kit::Window& window, kit::App& app) override {
        return root_ ? root_->render(window, app) : kit::div();
    }
    void attach(kit::Window* window) override {
        kit::Window* old = this->window();
        View::attach(window);
        // A window that lets go does not take the root view from a newer window.
        if (root_ && (window || root_->window() == old)) root_->attach(window);
    }

private:
    std::shared_ptr<Pocketglass> root_;
};

void remember_window(const std::shared_ptr<kit::Window>& window) {
    if (auto guard = shell::MAIN_WINDOW.lock()) **guard = window;
}

// Opens a main window with a fresh set of options; the failure is reported here.
std::shared_ptr<kit::Window> open_main_window(kit::App& app) {
    auto content = std::make_shared<MainView>();
    auto window =
        kit::Window::open(app, shell::window_options(), std::make_shared<kit::Root>(content));
    if (!window) {
        fmt::print(stderr, "pocketglass: failed to open window: {}\n", window.error());
        return nullptr;
    }
    auto root = shell::build_root_view(app);
    content->show(root);
    remember_window(*window);
    app.after_first_frame(
        [window = std::weak_ptr<kit::Window>(*window), root = std::weak_ptr(root)](kit::App& cx) {
            shell::prepare_pages(window, root, cx);
        });
    return *window;
}

}  // namespace

void shell::start_up(kit::App& app) {
    kit::init_components(app);
    theme::apply_theme(app);
    prefs::init(app);
    menubar::imp::init(app);
    (void)app.bind_keys({
        kit::KeyBinding::make("cmd-w", CloseWindow{}),
        kit::KeyBinding::make("secondary-w", CloseWindow{}),
        kit::KeyBinding::make("cmd-q", Quit{}),
    });
    app.on_action<CloseWindow>(close_active_window);
    app.on_action<Quit>([](const Quit&, kit::App& app) { app.quit(); });
    app.set_menus({
        {"Pocketglass", {kit::MenuItem::action_item("Quit Pocketglass", Quit{})}},
        {"Window", {kit::MenuItem::action_item("Close Window", CloseWindow{})}},
    });
    app.post([](kit::App& app) {
        if (open_main_window(app)) app.activate();
    });
}

kit::WindowOptions shell::window_options() {
    // The desktop's own frame carries the window buttons; its title names the program in the
    // window list.
    return {.width = 1120,
            .height = 780,
            .min_width = 860,
            .min_height = 560,
            .centered = true,
            .title = "Pocketglass"};
}

void shell::prepare_pages(std::weak_ptr<kit::Window> window, std::weak_ptr<Pocketglass> root,
                          kit::App& app, std::function<void()> done, int from) {
    auto shown = window.lock();
    auto view = root.lock();
    if (!shown || !view || !shown->is_open()) return;
    for (int page = from; page <= static_cast<int>(Page::Settings); ++page) {
        if (static_cast<Page>(page) == view->page) continue;
        std::vector<kit::Element> trees;
        trees.push_back(view->render_prepared(*shown, app, static_cast<Page>(page)));
        shown->warm_up(std::move(trees), [window, root, &app, done = std::move(done), page] {
            prepare_pages(window, root, app, done, page + 1);
        });
        return;
    }
    if (done) done();
}

std::shared_ptr<Pocketglass> shell::build_root_view(kit::App& app) {
    if (auto* main = app.try_global<MainApp>()) {
        main->view->attach_window();
        return main->view;
    }
    auto view = Pocketglass::create(app);
    view->menu_bar_item_exists = [&app] { return menubar::item_exists(app); };
    app.set_global(MainApp{view});
    return view;
}

void shell::ensure_main_window(kit::App& app) {
    app.activate();
    if (auto window = tracked_window().lock(); window && window->is_open()) {
        window->activate();
        return;
    }
    // X11 activates windows, not applications: the new window is brought forward itself.
    if (open_main_window(app)) app.activate();
}

void shell::close_active_window(const CloseWindow&, kit::App& app) {
    std::weak_ptr<kit::Window> target;
    if (auto* open = app.try_global<kit::OpenWindows>()) {
        for (const auto& window : open->windows)
            if (window->is_active()) target = window;
    }
    if (target.expired()) target = tracked_window();
    if (target.expired()) return;
    // Not inside the key or menu handler that asked: the window goes at the next turn.
    app.post([target](kit::App&) {
        if (auto window = target.lock()) window->close();
    });
}

std::weak_ptr<kit::Window> shell::tracked_window() {
    auto guard = MAIN_WINDOW.lock();
    if (!guard) return {};
    return **guard;
}
