// The announcement banner from the publisher's web site: fetched through curl, vetted as untrusted
// input, and the last valid copy kept in "remote-config.json" in the data folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "process.hpp"

// One announcement: a short plain text and maybe an https link to the publisher's domain.
struct Banner {
    std::string text;
    std::optional<std::string> link;
    bool operator==(const Banner&) const = default;
};

struct RemoteConfig {
    std::uint64_t version = 0;
    std::optional<Banner> banner;
    bool operator==(const RemoteConfig&) const = default;
};

namespace remote_config {

// The publisher's domain, a build setting.
std::string_view web_domain();
// Where the application fetches its configuration.
std::string config_url();

// Whether `fetch` takes the URL: https, or plain http to this machine (tests serve there).
bool fetchable(std::string_view url);
// Vetted configuration, or an error text; caches the body when it is a valid document. A body
// over 65536 bytes fails however it is sent; a URL that is not fetchable is not fetched.
std::expected<RemoteConfig, std::string> fetch(std::string_view url);
// The curl command for the URL: bounded in time and size, blind to curl's configuration files,
// https only for an https URL, and redirects only to https from this machine.
process::Command fetch_command(std::string_view url);
std::optional<RemoteConfig> load_cached();
std::optional<RemoteConfig> parse(std::string_view json);

// The trimmed text when it is not empty, at most `max` characters and free of sneaky ones.
std::optional<std::string> short_text(std::string_view text, std::size_t max);
// Controls, zero-width and direction marks, invisible operators, isolates and the BOM.
bool is_sneaky(char32_t c);

}  // namespace remote_config
