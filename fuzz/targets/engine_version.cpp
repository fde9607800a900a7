// The engine's version from the first line of its `--version`.
#include "driver.hpp"
#include "engine_version.hpp"
#include "model.hpp"
#include "text.hpp"

// Versions the parser rejects are not checked; the limits below apply only to an accepted one.
void fuzz_one(std::string_view bytes) {
    const auto version = engine_version::parse(bytes);
    if (!version) return;
    fuzz::check(text::is_valid_utf8(version->text), "a version text that is not UTF-8");
    fuzz::check(text::count_code_points(version->text) <= phone_text_max, "an unbounded version");
    fuzz::check(
        !version->text.empty() && version->text.front() >= '0' && version->text.front() <= '9',
        "a version that does not start with its number");
    // The cut-off depends on the major number alone: major 3 is too old, majors 4 and above are
    // not, whatever the minor part.
    fuzz::check(engine_version::too_old(*version) == (version->major < 4),
                "too old other than below 4.0");
}
