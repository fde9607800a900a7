// Strict JSON reading of untrusted files: a document that parses is written back, pretty and
// compact, to text that parses again and is written the same way; without keys given twice it
// reads as the same value. The generic look-ups the preferences use never fail on any value.
#include <algorithm>
#include <set>

#include "driver.hpp"
#include "json.hpp"
#include "text.hpp"

namespace {

// Whether some object holds a key twice; the writer keeps one of them.
bool has_repeated_key(const json::Value& value) {
    if (const auto* items = std::get_if<json::Array>(&value.data))
        return std::ranges::any_of(*items, has_repeated_key);
    const auto* members = std::get_if<json::Object>(&value.data);
    if (!members) return false;
    std::set<std::string_view> keys;
    for (const auto& [key, member] : *members)
        if (!keys.insert(key).second || has_repeated_key(member)) return true;
    return false;
}

}  // namespace

void fuzz_one(std::string_view bytes) {
    const auto value = json::parse(bytes);
    if (!value) return;
    fuzz::check(text::is_valid_utf8(bytes), "a document of invalid UTF-8 was accepted");
    const bool exact = !has_repeated_key(*value);
    for (auto write : {json::pretty, json::compact}) {
        const std::string written = write(*value);
        const auto again = json::parse(written);
        fuzz::check(again.has_value(), "written JSON does not parse");
        fuzz::check(write(*again) == written, "writing again gives other text");
        fuzz::check(!exact || *again == *value, "written JSON reads as another value");
    }
    for (std::string_view key : {"menu_bar", "auto_connect"})
        if (const json::Value* member = value->find(key)) (void)member->boolean();
}
