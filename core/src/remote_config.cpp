// Fetching, vetting and caching the remote configuration. The document comes from the network:
// texts are dropped rather than repaired, and links must stay on the publisher's own domain.
#include "remote_config.hpp"

#include <algorithm>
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
// Past this the body is refused, whatever curl was told of its size (a chunked body has none).
constexpr std::size_t body_max = 65536;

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

bool is_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// "localhost", "[::1]" or a dotted IPv4 address in 127.0.0.0/8, with or without a port.
bool is_loopback_authority(std::string_view authority) {
    std::string_view host = authority;
    if (host.starts_with("[::1]")) {
        host.remove_prefix(5);
        return host.empty() || (host.starts_with(':') && is_digits(host.substr(1)));
    }
    if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        if (!is_digits(host.substr(colon + 1))) return false;
        host = host.substr(0, colon);
    }
    if (host == "localhost") return true;
    int parts = 0;
    for (std::string_view rest = host;; ++parts) {
        const std::size_t dot = rest.find('.');
        const std::string_view part = rest.substr(0, dot);
        if (!is_digits(part) || part.size() > 3 || (parts == 0 && part != "127")) return false;
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    return parts == 3;
}

// Plain http to this machine, where tests serve the document: no user part, no other host.
bool is_loopback_http(std::string_view url) {
    constexpr std::string_view http = "http://";
    if (!url.starts_with(http)) return false;
    const std::string_view rest = url.substr(http.size());
    return is_loopback_authority(rest.substr(0, rest.find_first_of("/?#")));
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

bool fetchable(std::string_view url) { return url.starts_with(https) || is_loopback_http(url); }

process::Command fetch_command(std::string_view url) {
    // "-q" first: a ~/.curlrc (a proxy, other limits) must not change what is fetched.
    process::Command command{.program = "/usr/bin/curl",
                             .args = {"-q", "-sSfL", "--max-time", "10", "--max-filesize", "65536",
                                      "-H", "Accept: application/json"}};
    if (url.starts_with(https))
        command.args.insert(command.args.end(), {"--proto", "=https", "--proto-redir", "=https"});
    else if (is_loopback_http(url))
        command.args.insert(command.args.end(), {"--proto", "=http", "--proto-redir", "=https"});
    command.args.emplace_back(url);
    return command;
}

std::expected<RemoteConfig, std::string> fetch(std::string_view url) {
    if (!fetchable(url))
        return std::unexpected("not fetched: " + std::string(url) +
                               " is neither https nor on this machine");
    auto body = process::output_text(fetch_command(url), fetch_limit, body_max);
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
