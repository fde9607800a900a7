// The application object and the context handed to every handler: application-wide values
// (one per type) live here, not in singletons.
#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace kit {

class App {
public:
    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Application-wide values, one per type.
    template <class T>
    T* try_global() {
        auto it = globals_.find(std::type_index(typeid(T)));
        return it == globals_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    template <class T>
    bool has_global() const {
        return globals_.contains(std::type_index(typeid(T)));
    }
    template <class T>
    T& set_global(T value) {
        auto holder = std::make_shared<T>(std::move(value));
        T& ref = *holder;
        globals_[std::type_index(typeid(T))] = std::move(holder);
        return ref;
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> globals_;
};

}  // namespace kit
