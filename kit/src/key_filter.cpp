// Key presses reach the key map from an event filter on the Qt application, so that bindings
// work in every window and whatever widget has focus, text inputs included.
#include "key_filter.hpp"

#include <QCoreApplication>
#include <QKeyEvent>

#include "qt_keys.hpp"

namespace kit {
namespace {

class KeyFilter : public QObject {
public:
    explicit KeyFilter(std::function<bool(const Keystroke&, bool)> handle)
        : handle_(std::move(handle)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        auto stroke = qt_keys::from_qt(key->key(), key->modifiers());
        if (stroke && handle_(*stroke, key->isAutoRepeat())) {
            key->accept();
            return true;
        }
        return false;
    }

private:
    std::function<bool(const Keystroke&, bool)> handle_;
};

}  // namespace

std::unique_ptr<QObject> install_key_filter(std::function<bool(const Keystroke&, bool)> handle) {
    auto filter = std::make_unique<KeyFilter>(std::move(handle));
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(filter.get());
    return filter;
}

}  // namespace kit
