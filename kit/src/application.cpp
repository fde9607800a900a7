// The application object: the Qt application's life, the quit and refresh observers, key
// bindings and menus, posting to the UI thread and the background executor.
#include "application.hpp"

#include <QApplication>
#include <QObject>
#include <QWidget>

#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <thread>

#include "key_filter.hpp"
#include "menu_bars.hpp"
#include "single_instance.hpp"
#include "termination.hpp"
#include "threads.hpp"
#include "x11_desktop.hpp"

namespace kit {

// The UI thread's mailbox. Workers keep it after the App is gone: posting then drops the task.
// Tasks wait in its own queue behind its own lock; the Qt event that each post sends carries
// nothing but the call to take the next one. A task and what it holds reach the UI thread
// through that lock, which ThreadSanitizer sees, not through Qt's event queue, which it cannot
// (Qt is not built with it), and the events keep the tasks in order.
struct PostBox;

class Mailbox : public QObject {
    Q_OBJECT
public:
    explicit Mailbox(PostBox& box) : box_(box) {}
    Q_INVOKABLE void take_next();

private:
    PostBox& box_;
};

struct PostBox {
    using Task = std::move_only_function<void(App&)>;
    std::mutex mutex;
    Mailbox* target = nullptr;  // lives on the UI thread
    App* app = nullptr;
    std::deque<Task> tasks;  // one for each event on its way

    void post(Task task) {
        std::lock_guard lock(mutex);
        if (!target) return;
        tasks.push_back(std::move(task));
        QMetaObject::invokeMethod(target, "take_next", Qt::QueuedConnection);
    }
    void take_next() {  // on the UI thread
        Task task;
        {
            std::lock_guard lock(mutex);
            if (tasks.empty()) return;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        if (app) task(*app);  // the UI thread: no lock needed to read
    }
    void close() {
        std::deque<Task> dropped;  // they go after the lock, in case one posts as it goes
        std::lock_guard lock(mutex);
        target = nullptr;
        app = nullptr;
        dropped.swap(tasks);
    }
};

void Mailbox::take_next() { box_.take_next(); }

struct App::Impl {
    std::unique_ptr<QApplication> owned_app;  // first, so that it goes last
    std::thread::id ui_thread = std::this_thread::get_id();
    std::shared_ptr<PostBox> postbox = std::make_shared<PostBox>();
    std::unique_ptr<Mailbox> mailbox = std::make_unique<Mailbox>(*postbox);
    std::shared_ptr<Clock> clock = make_qt_clock();
    ObserverList quit_observers;
    ObserverList refresh_observers;
    std::function<void(App&)> reopen;
    ActionHandlers handlers;
    Keymap keymap;
    std::vector<Menu> menus;
    std::unique_ptr<QObject> key_filter;
    std::unique_ptr<MenuBars> menu_bars;
    std::vector<Loop> loops;
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<TerminationWatch> termination;
    bool first_frame = false;
    std::vector<std::function<void(App&)>> after_first_frame;
    bool quit_observers_ran = false;
    bool quit_requested = false;

    bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread; }
    static bool widgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }
};

App::App() : impl_(std::make_unique<Impl>()) {
    impl_->postbox->target = impl_->mailbox.get();
    impl_->postbox->app = this;
}

App::App(int& argc, char** argv) : App() {
    if (!QCoreApplication::instance())
        impl_->owned_app = std::make_unique<QApplication>(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

App::~App() {
    impl_->postbox->close();
    // Application-wide values may hold widgets and timers: they go while Qt is still there.
    globals_.clear();
    // So do the objects handed to deleteLater: a Qt application that ends before its event loop
    // has turned again forgets them (a replaced tray menu).
    if (impl_->owned_app) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    impl_.reset();
}

int App::run(std::function<void(App&)> on_launch) {
    if (impl_->quit_requested || !QCoreApplication::instance()) return 0;
    if (on_launch) post(std::move(on_launch));
    auto code = QCoreApplication::exec();
    if (!impl_->quit_observers_ran) {  // the loop ended some other way
        impl_->quit_observers_ran = true;
        impl_->quit_observers.notify(*this);
    }
    return code;
}

void App::quit() {
    if (!impl_->on_ui_thread()) {
        post([](App& app) { app.quit(); });
        return;
    }
    if (!impl_->quit_observers_ran) {
        impl_->quit_observers_ran = true;
        impl_->quit_observers.notify(*this);
    }
    impl_->quit_requested = true;  // so that a `run` that has not started yet returns at once
    QCoreApplication::exit(0);
}

Subscription App::on_quit(std::function<void(App&)> observer) {
    return impl_->quit_observers.add(std::move(observer));
}

void App::quit_on_termination() {
    if (!impl_->termination) impl_->termination = std::make_unique<TerminationWatch>(*this);
}

void App::activate() {
    if (!Impl::widgets()) return;
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowType() == Qt::Window) {
            x11_desktop::bring_to_front(*widget);
        }
    }
}

void App::on_reopen(std::function<void(App&)> handler) { impl_->reopen = std::move(handler); }

void App::reopen() {
    if (auto handler = impl_->reopen) handler(*this);
}

Subscription App::on_refresh_windows(std::function<void(App&)> observer) {
    return impl_->refresh_observers.add(std::move(observer));
}

void App::refresh_windows() { impl_->refresh_observers.notify(*this); }

std::expected<void, std::string> App::bind_keys(const std::vector<KeyBinding>& bindings) {
    auto added = impl_->keymap.add(bindings);
    if (added && !impl_->key_filter && QCoreApplication::instance()) {
        impl_->key_filter = install_key_filter([this](const Keystroke& stroke, bool repeat) {
            auto* action = impl_->keymap.match(stroke);
            if (!action || !impl_->handlers.handles(*action)) return false;
            if (!repeat) dispatch(*action->boxed_clone());  // a copy: handlers may rebind keys
            return true;
        });
    }
    if (added && impl_->menu_bars) impl_->menu_bars->rebuild();
    return added;
}

bool App::dispatch(const Action& action) { return impl_->handlers.dispatch(action, *this); }

std::optional<Keystroke> App::keystroke_for(const Action& action) const {
    return impl_->keymap.keystroke_for(action);
}

void App::set_menus(std::vector<Menu> menus) {
    impl_->menus = std::move(menus);
    if (impl_->menu_bars) {
        impl_->menu_bars->rebuild();
    } else if (Impl::widgets()) {
        impl_->menu_bars = std::make_unique<MenuBars>(*this);
    }
}

const std::vector<Menu>& App::menus() const { return impl_->menus; }

void App::post(std::function<void(App&)> task) { impl_->postbox->post(std::move(task)); }

void App::spawn_loop(Millis period, std::function<void(App&)> pass) {
    impl_->loops.emplace_back(*this, period, std::move(pass));
}

void App::after_first_frame(std::function<void(App&)> task) {
    if (impl_->first_frame) {
        post(std::move(task));
    } else {
        impl_->after_first_frame.push_back(std::move(task));
    }
}

void App::first_frame_done() {
    if (impl_->first_frame) return;
    impl_->first_frame = true;
    // Posted, so that they run after the frame, not inside its painting.
    for (auto& task : std::exchange(impl_->after_first_frame, {})) post(std::move(task));
}

Clock& App::clock() { return *impl_->clock; }

std::weak_ptr<Clock> App::clock_handle() { return impl_->clock; }

void App::use_clock(std::shared_ptr<Clock> clock) { impl_->clock = std::move(clock); }

App::InstanceClaim App::hand_over_to_running_instance(std::string_view name) {
    impl_->instance = std::make_unique<SingleInstance>(name, [this] { reopen(); });
    return {.later = impl_->instance->role() != SingleInstance::Role::First,
            .problem = impl_->instance->problem()};
}

ActionHandlers& App::handlers() { return impl_->handlers; }

void App::run_background(std::move_only_function<Continuation()> job,
                         std::move_only_function<Continuation(std::string)> not_started) {
    auto started = threads::spawn_detached(
        "kit-background",
        [postbox = impl_->postbox, job = std::move(job)]() mutable { postbox->post(job()); });
    if (!started) impl_->postbox->post(not_started(std::move(started.error())));
}

}  // namespace kit

#include "application.moc"
