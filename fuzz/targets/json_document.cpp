// Strict JSON reading of untrusted files: a document that parses is written back, pretty and
// compact, to text that parses again as the same value (keys given twice included) and is
// written the same way. The generic look-ups the preferences use never fail on any value.
#include "driver.hpp"
#include "json.hpp"
#include "text.hpp"

void fuzz_one(std::string_view bytes) {
    const auto value = json::parse(bytes);
    if (!value) return;
    fuzz::check(text::is_valid_utf8(bytes), "a document of invalid UTF-8 was accepted");
    for (auto write : {json::pretty, json::compact}) {
        const std::string written = write(*value);
        const auto again = json::parse(written);
        fuzz::check(again.has_value(), "written JSON does not parse");
        fuzz::check(write(*again) == written, "writing again gives other text");
        fuzz::check(*again == *value, "written JSON reads as another value");
    }
    for (std::string_view key : {"menu_bar", "auto_connect"})
        if (const json::Value* member = value->find(key)) (void)member->boolean();
}
