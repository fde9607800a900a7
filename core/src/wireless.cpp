// Connecting phones over Wi-Fi through adb, and the address and answer checks around it.
#include "wireless.hpp"

#include <algorithm>
#include <thread>

#include "adb.hpp"
#include "text.hpp"

namespace wireless {
namespace {

bool is_host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

// adb keeps the target of a connect whose phone never answered as an offline entry, which it
// then says is "already connected". An unauthorized one waits for the user's Allow on the phone.
void drop_offline(const std::string& address) {
    auto listed = adb::list_devices();
    const DeviceInfo* phone = listed ? find_phone(*listed, address) : nullptr;
    if (phone && phone->state == "offline") (void)disconnect(address);
}

}  // namespace

std::expected<std::string, AdbError> connect(std::string_view address) {
    auto normalized = normalize_address(address);
    if (!normalized) return std::unexpected(AdbError::Failed{"invalid address"});
    // What a failed connect added is taken away again, so that a wrong address leaves no phone
    // behind; what was listed before stays as it was. An adb that cannot list its phones (none
    // found, or one that hangs) would fail the connect the same way.
    auto before = adb::list_devices();
    if (!before) return std::unexpected(before.error());
    auto output = adb::run_adb({"connect", *normalized});
    bool connected = output && connect_succeeded(*output);
    if (!connected && !find_phone(*before, *normalized)) drop_offline(*normalized);
    if (!output) return std::unexpected(output.error());
    if (!connected) return std::unexpected(AdbError::Failed{*output});
    return *normalized;
}

std::expected<void, AdbError> disconnect(std::string_view address) {
    auto output = adb::run_adb({"disconnect", std::string(address)});
    if (!output) return std::unexpected(output.error());
    return {};
}

std::expected<std::string, AdbError> switch_to_wifi(std::string_view serial) {
    return switch_to_wifi(serial, tcpip_settle);
}

std::expected<std::string, AdbError> switch_to_wifi(std::string_view serial,
                                                    std::chrono::milliseconds settle) {
    auto routes = adb::shell(serial, {"ip", "route"});
    if (!routes) return std::unexpected(routes.error());
    auto ip = parse_ip_route(*routes);
    if (!ip) return std::unexpected(AdbError::Failed{"no Wi-Fi address; is the phone on Wi-Fi?"});
    auto tcpip = adb::run_adb({"-s", std::string(serial), "tcpip", std::to_string(default_port)});
    if (!tcpip) return std::unexpected(tcpip.error());
    std::this_thread::sleep_for(settle);
    return connect(*ip + ":" + std::to_string(default_port));
}

std::optional<std::string> parse_ip_route(std::string_view output) {
    // A phone on mobile data lists that route too, often first; the computer reaches the phone
    // only over its Wi-Fi interface.
    std::optional<std::string> first;
    for (std::string_view line : text::lines(output)) {
        auto tokens = text::split_whitespace(line);
        auto src = std::ranges::find(tokens, "src");
        if (src == tokens.end() || src + 1 == tokens.end()) continue;
        auto dev = std::ranges::find(tokens, "dev");
        if (dev != tokens.end() && dev + 1 != tokens.end() && dev[1].starts_with("wlan"))
            return std::string(src[1]);
        if (!first) first = std::string(src[1]);
    }
    return first;
}

std::optional<std::string> normalize_address(std::string_view input) {
    std::string_view trimmed = text::trim(input);
    if (trimmed.empty() || trimmed.size() > max_address_bytes) return std::nullopt;
    std::string_view host = trimmed;
    std::uint16_t port = default_port;
    if (auto colon = trimmed.rfind(':'); colon != std::string_view::npos) {
        host = trimmed.substr(0, colon);
        auto parsed = text::parse_u16(trimmed.substr(colon + 1));
        if (!parsed || *parsed == 0) return std::nullopt;
        port = *parsed;
    }
    if (host.empty()) return std::nullopt;
    for (char c : host)
        if (!is_host_char(c)) return std::nullopt;
    std::string address = std::string(host) + ":" + std::to_string(port);
    // The bound holds for what is kept, not only for what was typed: a longer address would be
    // refused when read back from the remembered phones.
    if (address.size() > max_address_bytes) return std::nullopt;
    return address;
}

bool host_unresolved(std::string_view output) {
    return text::to_lower(output).contains("failed to resolve host");
}

bool connect_succeeded(std::string_view output) {
    std::string lower = text::to_lower(output);
    bool connected = lower.contains("connected to") || lower.contains("already connected");
    return connected && !lower.contains("failed") && !lower.contains("unable");
}

}  // namespace wireless
