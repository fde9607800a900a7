// Phones over the network: connect and disconnect by address, move a USB phone to adb's TCP
// mode, and the checks of a typed address and of adb's answer to a connect.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "model.hpp"

namespace wireless {

// Used when an address names no port; also the port a USB phone is switched to.
inline constexpr std::uint16_t default_port = 5555;
// The longest address a user may type, and the longest kept with its port (a host name's
// limit): longer text is no address.
inline constexpr std::size_t max_address_bytes = 253;
// How long the phone gets to restart its adb daemon in TCP mode before we connect.
inline constexpr std::chrono::milliseconds tcpip_settle{1500};

// The normalized address on success; adb's own words when it could not connect. A failed
// connect drops the offline entry it added to adb's list.
std::expected<std::string, AdbError> connect(std::string_view address);
// The address goes to adb as given.
std::expected<void, AdbError> disconnect(std::string_view address);
// The address that was connected: the phone's Wi-Fi IP and the default port.
std::expected<std::string, AdbError> switch_to_wifi(std::string_view serial);
// As above with another pause after "tcpip" (tests).
std::expected<std::string, AdbError> switch_to_wifi(std::string_view serial,
                                                    std::chrono::milliseconds settle);

// The token after the first "src" of the first route line of a Wi-Fi interface (dev wlan*)
// that has one, else of the first route line that has one.
std::optional<std::string> parse_ip_route(std::string_view output);
// "host:port" with an ASCII name or IPv4 host and a decimal port 1..=65535; nothing when the
// text is no such address, or one longer than `max_address_bytes` once it has its port.
std::optional<std::string> normalize_address(std::string_view text);
// adb connect exits 0 even when it fails: only the text tells.
bool connect_succeeded(std::string_view output);
// adb's answer to a connect says that the host's name did not resolve: no phone was reached.
bool host_unresolved(std::string_view output);

}  // namespace wireless
