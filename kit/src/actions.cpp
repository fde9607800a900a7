// The action registry, the key map and action dispatch.
#include "actions.hpp"

#include <algorithm>
#include <map>

namespace kit {
namespace {

std::map<std::string, actions::Builder, std::less<>>& registry() {
    static std::map<std::string, actions::Builder, std::less<>> builders;
    return builders;
}

}  // namespace

// emplace leaves an existing entry in place, so the first registration of a name wins and any
// later one returns false.
bool actions::register_action(std::string_view name, Builder build) {
    return registry().emplace(std::string(name), build).second;
}

std::unique_ptr<Action> actions::build(std::string_view name,
                                       const std::optional<std::string>& argument) {
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : it->second(argument);
}

// Every binding is parsed into a local vector before any is appended, so a failure at, say, the
// third binding leaves bound_ exactly as it was.
std::expected<void, std::string> Keymap::add(const std::vector<KeyBinding>& bindings) {
    std::vector<std::pair<Keystroke, std::shared_ptr<const Action>>> parsed;
    for (const auto& binding : bindings) {
        auto stroke = keystroke::parse(binding.keystroke);
        if (!stroke) return std::unexpected(stroke.error());
        // A binding with a null action is rejected too, which keeps every stored action non-null
        // for match and keystroke_for.
        if (!binding.action)
            return std::unexpected("a key binding without an action: " + binding.keystroke);
        parsed.emplace_back(std::move(*stroke), binding.action);
    }
    bound_.insert(bound_.end(), parsed.begin(), parsed.end());
    return {};
}

// A linear scan in insertion order: an earlier binding of the same keystroke shadows any later
// one.
const Action* Keymap::match(const Keystroke& stroke) const {
    auto it = std::find_if(bound_.begin(), bound_.end(),
                           [&](const auto& entry) { return entry.first == stroke; });
    return it == bound_.end() ? nullptr : it->second.get();
}

// partial_eq compares dynamic types only, so any instance of the same action type finds its
// keystroke.
std::optional<Keystroke> Keymap::keystroke_for(const Action& action) const {
    auto it = std::find_if(bound_.begin(), bound_.end(),
                           [&](const auto& entry) { return entry.second->partial_eq(action); });
    if (it == bound_.end()) return std::nullopt;
    return it->first;
}

bool ActionHandlers::dispatch(const Action& action, App& app) const {
    // Looked up by the exact dynamic type, so an action of a derived type does not reach its base
    // type's handler.
    auto it = handlers_.find(action.type_id());
    if (it == handlers_.end()) return false;
    // A copy: the handler may replace the handlers while it runs.
    auto handler = it->second;
    handler(action, app);
    return true;
}

}  // namespace kit
