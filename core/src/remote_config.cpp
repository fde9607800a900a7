// Fetching, vetting and caching the remote configuration. The document comes from the network:
// texts are dropped rather than repaired, and links must stay on the maker's own domain.
#include "remote_config.hpp"

#include <chrono>

#include "json.hpp"
#include "store_file.hpp"
#include "text.hpp"

namespace {

// The document as read, before vetting.
struct WireBanner {
    std::string text;
    std::optional<std::string> link;
};

struct Wire {
    std::uint64_t version = 0;
    std::optional<WireBanner> banner;
};

}  // namespace

template <>
struct json::Read<WireBanner> {
    static json::Result<WireBanner> from(const json::Value& value) {
        json::Record record(value);
        WireBanner banner{.text = record.required<std::string>("text"),
                          .link = record.optional<std::optional<std::string>>("link")};
        return record.finish(std::move(banner));
    }
};

template <>
struct json::Read<Wire> {
    static json::Result<Wire> from(const json::Value& value) {
        json::Record record(value);
        Wire wire{.version = record.optional<std::uint64_t>("version"),
                  .banner = record.optional<std::optional<WireBanner>>("banner")};
        return record.finish(std::move(wire));
    }
};

namespace remote_config {
namespace {

constexpr std::string_view https = "https://";
constexpr std::string_view cache_name = "remote-config.json";
constexpr std::size_t banner_max_chars = 160;
constexpr std::size_t link_max_bytes = 300;
constexpr std::chrono::seconds fetch_limit{15};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The domain itself or any subdomain with a non-empty label before the dot.
bool host_allowed(std::string_view host) {
    std::string_view domain = web_domain();
    if (host == domain) return true;
    return host.size() >= domain.size() + 2 && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

std::optional<std::string> vet_link(const std::string& link) {
    if (!link.starts_with(https) || link.size() > link_max_bytes) return std::nullopt;
    std::string_view rest = std::string_view(link).substr(https.size());
    std::string host;
    for (char c : rest.substr(0, rest.find_first_of("/?#"))) host += ascii_lower(c);
    for (char c : host)
        if (!is_host_char(c)) return std::nullopt;
    if (!host_allowed(host)) return std::nullopt;
    for (char32_t c : text::code_points(link))
        if (text::is_space(c) || c == U'\\' || is_sneaky(c)) return std::nullopt;
    return link;
}

// Best effort: without a data folder or a writable file the configuration is simply not kept.
// Written through a temporary file, so that a full disk cannot destroy the cached copy.
void store_cache(std::string_view body) {
    if (auto path = store_file::data_file(cache_name)) (void)store_file::replace(*path, body);
}

}  // namespace

std::string_view web_domain() { return POCKETGLASS_WEB_DOMAIN; }

std::string config_url() {
    return std::string(https) + std::string(web_domain()) + "/api/apps/pocketglass/config/";
}

process::Command fetch_command(std::string_view url) {
    process::Command command{.program = "/usr/bin/curl",
                             .args = {"-sSfL", "--max-time", "10", "--max-filesize", "65536",
                                      "-H", "Accept: application/json"}};
    if (url.starts_with(https))
        command.args.insert(command.args.end(), {"--proto", "=https", "--proto-redir", "=https"});
    command.args.emplace_back(url);
    return command;
}

std::expected<RemoteConfig, std::string> fetch(std::string_view url) {
    auto body = process::output_text(fetch_command(url), fetch_limit);
    if (!body) return std::unexpected(body.error());
    auto config = parse(*body);
    if (!config)
        return std::unexpected("the config from " + std::string(web_domain()) + " wasn't valid");
    store_cache(*body);
    return *config;
}

std::optional<RemoteConfig> load_cached() {
    auto path = store_file::data_file(cache_name);
    if (!path) return std::nullopt;
    auto content = store_file::read_bytes(*path);
    if (!content || !text::is_valid_utf8(*content)) return std::nullopt;
    return parse(*content);
}

std::optional<RemoteConfig> parse(std::string_view json) {
    auto wire = json::read_document<Wire>(json);
    if (!wire) return std::nullopt;
    RemoteConfig config{.version = wire->version};
    if (!wire->banner) return config;
    auto text = short_text(wire->banner->text, banner_max_chars);
    if (!text) return config;
    std::optional<std::string> link;
    if (wire->banner->link) link = vet_link(*wire->banner->link);
    config.banner = Banner{std::move(*text), std::move(link)};
    return config;
}

std::optional<std::string> short_text(std::string_view input, std::size_t max) {
    if (!text::is_valid_utf8(input)) return std::nullopt;
    std::string_view trimmed = text::trim(input);
    if (trimmed.empty()) return std::nullopt;
    std::u32string chars = text::code_points(trimmed);
    if (chars.size() > max) return std::nullopt;
    for (char32_t c : chars)
        if (is_sneaky(c)) return std::nullopt;
    return std::string(trimmed);
}

bool is_sneaky(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace remote_config
