// The application menus: a model of menus whose items give actions, shown with the keystroke
// bound to their action. The application object realises it as a native menu bar where the
// desktop offers one (a global menu); without one nothing is drawn inside the windows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "actions.hpp"

namespace kit {

struct MenuItem {
    std::string title;                     // empty for a separator
    std::shared_ptr<const Action> action;  // null for a separator

    template <class A>
    static MenuItem action_item(std::string title, A action) {
        return {std::move(title), std::make_shared<A>(std::move(action))};
    }
    static MenuItem separator() { return {}; }
    bool is_separator() const { return action == nullptr; }
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

}  // namespace kit
