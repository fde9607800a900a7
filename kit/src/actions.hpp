// Named application actions, the process-wide action registry, key bindings and the handlers an
// action is dispatched to. No Qt here; the application object feeds key events in.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "keystroke.hpp"

namespace kit {

class App;

// A command the user can give by key or menu. Two actions are equal when they are of the same
// type: the actions of this application carry no data.
class Action {
public:
    virtual ~Action() = default;
    virtual std::string_view name() const = 0;
    virtual std::unique_ptr<Action> boxed_clone() const = 0;
    std::type_index type_id() const { return typeid(*this); }
    bool partial_eq(const Action& other) const { return type_id() == other.type_id(); }
};

// Base of a data-less action: `struct Quit : kit::SimpleAction<Quit> { static constexpr
// std::string_view NAME = "pocket_glass::Quit"; };`
template <class Self>
class SimpleAction : public Action {
public:
    std::string_view name() const override { return Self::NAME; }
    std::unique_ptr<Action> boxed_clone() const override {
        return std::make_unique<Self>(static_cast<const Self&>(*this));
    }
    // Makes the action from a key map's optional argument, which a data-less action ignores.
    static std::unique_ptr<Action> build(const std::optional<std::string>& = std::nullopt) {
        return std::make_unique<Self>();
    }
};

namespace actions {

using Builder = std::unique_ptr<Action> (*)(const std::optional<std::string>&);

// Enters an action under its name; false when the name is taken. Called from static
// initialisers through KIT_REGISTER_ACTION, so the registry lives in a function-local static.
// The registry is how a key map or menu written as text would name an action; this program
// binds its keys and menus to action types, so today only tests look actions up by name.
bool register_action(std::string_view name, Builder build);
// A new action of that name, or nothing for an unknown name.
std::unique_ptr<Action> build(std::string_view name,
                              const std::optional<std::string>& argument = std::nullopt);

}  // namespace actions

// Registers Type under Type::NAME when the process starts. Put it in a .cpp file that the
// program references anyway: the linker drops unreferenced objects of a static library.
#define KIT_REGISTER_ACTION(Type)                                     \
    [[maybe_unused]] static const bool kit_registered_action_##Type = \
        ::kit::actions::register_action(Type::NAME, &Type::build)

// One key binding: a keystroke in the notation of keystroke::parse, and the action it gives.
// Bindings carry no key context: they work wherever the focus is.
struct KeyBinding {
    std::string keystroke;
    std::shared_ptr<const Action> action;

    template <class A>
    static KeyBinding make(std::string keystroke, A action) {
        return {std::move(keystroke), std::make_shared<A>(std::move(action))};
    }
};

// The bound keystrokes, in the order they were added.
class Keymap {
public:
    // All or nothing: when one keystroke does not parse, nothing is bound and the error names it.
    std::expected<void, std::string> add(const std::vector<KeyBinding>& bindings);
    // The action of the first binding of that keystroke, or null.
    const Action* match(const Keystroke& stroke) const;
    // The keystroke of the first binding of an equal action, for display beside menu items.
    std::optional<Keystroke> keystroke_for(const Action& action) const;
    bool empty() const { return bound_.empty(); }

private:
    std::vector<std::pair<Keystroke, std::shared_ptr<const Action>>> bound_;
};

// The handler of each action type; an action without one is not handled.
class ActionHandlers {
public:
    using Handler = std::function<void(const Action&, App&)>;

    template <class A>
    void on(std::function<void(const A&, App&)> handler) {
        handlers_[typeid(A)] = [handler = std::move(handler)](const Action& action, App& app) {
            handler(static_cast<const A&>(action), app);
        };
    }
    bool handles(const Action& action) const { return handlers_.contains(action.type_id()); }
    // Runs the action's handler; false when it has none.
    bool dispatch(const Action& action, App& app) const;

private:
    std::unordered_map<std::type_index, Handler> handlers_;
};

}  // namespace kit
