// Wireless-debugging pairing: by QR code or by the phone's six-digit code, then connecting the
// paired phone; discovery of the services phones advertise over mDNS.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model.hpp"

// One service line of `adb mdns services`.
struct MdnsService {
    std::string name;      // instance name, never empty
    std::string address;   // host:port as adb printed it
    bool connect = false;  // a connect service; else a pairing service

    // The address up to its last ":".
    std::string_view host() const;
    bool operator==(const MdnsService&) const = default;
};

// One QR pairing offer. The password is a secret: it lives only here and in the QR code shown.
struct QrSession {
    std::string name;      // "pocketglass-" and 8 random characters
    std::string password;  // 10 random characters

    static QrSession create();
    // "WIFI:T:ADB;S:{name};P:{password};;"
    std::string payload() const;
};

namespace pairing {

// The waits of a pairing. Tests shorten them; the application uses the defaults.
struct Pace {
    std::chrono::milliseconds qr_poll{1000};         // between discoveries while a QR is shown
    std::chrono::milliseconds connect_poll{800};     // between rounds of connect_paired
    std::chrono::milliseconds connect_limit{12000};  // search for the phone after pairing
};

std::expected<std::vector<MdnsService>, AdbError> mdns_services();
std::vector<MdnsService> parse_mdns_services(std::string_view output);

// Waits for the phone to advertise the session's pairing service, pairs and connects it.
// `cancel` is read between rounds; the caller keeps it alive for the call.
std::expected<std::string, PairError> pair_with_qr(const QrSession& session,
                                                   const std::atomic<bool>& cancel,
                                                   std::chrono::milliseconds timeout,
                                                   const Pace& pace = {});
// Address and code as typed; the address is checked before the code.
std::expected<std::string, PairError> pair_with_code(std::string_view address,
                                                     std::string_view code, const Pace& pace = {});
std::expected<void, PairError> pair(std::string_view address, std::string_view code);
bool pair_succeeded(std::string_view output);
// The serial of a listed phone on the host, else the address of a connect service that
// accepted a connection; rounds until the time-out, at least one.
std::expected<std::string, PairError> connect_paired(std::string_view host,
                                                     std::chrono::milliseconds timeout,
                                                     const Pace& pace = {});

std::optional<std::string> normalize_code(std::string_view text);
std::optional<std::string> normalize_pair_address(std::string_view text);
// Characters drawn uniformly from an alphabet without look-alikes, from the system's
// cryptographic random source.
std::string random_text(std::size_t count);

}  // namespace pairing
