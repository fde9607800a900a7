// Typed addresses for connecting and pairing: a result is host:port with a plain host and a
// port of 1..65535, and normalising it again gives it back.
#include "driver.hpp"
#include "pairing.hpp"
#include "text.hpp"
#include "wireless.hpp"

namespace {

void check_normalized(const std::string& address) {
    const std::size_t colon = address.rfind(':');
    fuzz::check(colon != std::string::npos && colon > 0, "no host before the port");
    const auto port = text::parse_u16(std::string_view(address).substr(colon + 1));
    fuzz::check(port && *port > 0, "a port outside 1..65535");
    fuzz::check(std::to_string(*port) == address.substr(colon + 1), "a port not in plain decimal");
    fuzz::check(wireless::normalize_address(address) == address, "normalising is not stable");
}

}  // namespace

void fuzz_one(std::string_view bytes) {
    if (const auto address = wireless::normalize_address(bytes)) check_normalized(*address);
    if (const auto address = pairing::normalize_pair_address(bytes)) {
        check_normalized(*address);
        fuzz::check(*address == wireless::normalize_address(bytes),
                    "pairing and connecting differ");
    }
}
