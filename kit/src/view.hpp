// Views: what a window shows. A view renders its element tree on demand and asks for a new
// frame with notify() after it changed; the root view wraps the application's view with the kit's
// layers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "element.hpp"

namespace kit {

class App;
class Window;

class View {
public:
    virtual ~View();
    virtual Element render(Window& window, App& app) = 0;
    // The view changed: asks the window showing it for a new frame, which renders it anew.
    // Several calls make one frame. Without a window it only counts the request.
    void notify();
    // The requests made through notify so far.
    std::uint64_t requests() const { return requests_; }
    Window* window() const { return window_; }
    // Called by the window that starts or stops showing this view.
    virtual void attach(Window* window) { window_ = window; }

private:
    Window* window_ = nullptr;
    std::uint64_t requests_ = 0;
};

// The window's top view around the application's view. On every render it sets the window's rem
// size from the theme's font size. It hosts the dialog and notification layers, which the
// application's render places over its content; the kit opens no dialog or notification of its
// own, so both are empty for now.
class Root : public View {
public:
    explicit Root(std::shared_ptr<View> view);
    Element render(Window& window, App& app) override;
    void attach(Window* window) override;
    const std::shared_ptr<View>& view() const { return view_; }

    static std::optional<Element> dialog_layer(Window& window, App& app);
    static std::optional<Element> notification_layer(Window& window, App& app);

private:
    std::shared_ptr<View> view_;
};

}  // namespace kit
