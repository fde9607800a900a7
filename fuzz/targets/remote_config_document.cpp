// The remote configuration from the network: whatever the body, a banner that survives vetting
// is short, trimmed and free of invisible characters, and its link is an https link.
#include "driver.hpp"
#include "remote_config.hpp"
#include "text.hpp"

void fuzz_one(std::string_view bytes) {
    const auto config = remote_config::parse(bytes);
    if (!config || !config->banner) return;
    const Banner& banner = *config->banner;
    fuzz::check(text::is_valid_utf8(banner.text), "a banner of invalid UTF-8");
    fuzz::check(!banner.text.empty() && text::count_code_points(banner.text) <= 160,
                "a banner text outside 1..160 characters");
    fuzz::check(text::trim(banner.text) == banner.text, "an untrimmed banner text");
    for (char32_t c : text::code_points(banner.text))
        fuzz::check(!remote_config::is_sneaky(c), "a sneaky character in the banner");
    if (banner.link) {
        fuzz::check(banner.link->starts_with("https://") && banner.link->size() <= 300,
                    "a link that is not a short https link");
        for (char32_t c : text::code_points(*banner.link))
            fuzz::check(!text::is_space(c) && c != U'\\' && !remote_config::is_sneaky(c),
                        "a link with a blank, backslash or sneaky character");
    }
}
