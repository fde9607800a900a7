// Opening a web address in the user's default browser.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace kit {

// Hands an absolute http or https address to the desktop's default browser, never through a
// shell. Anything else (other schemes, relative or malformed addresses) is refused with a text:
// the addresses shown come from outside.
std::expected<void, std::string> open_url(std::string_view url);

}  // namespace kit
