// adb's mDNS service list: every service has a name, and an address whose port reads as a number.
#include "driver.hpp"
#include "pairing.hpp"
#include "text.hpp"

void fuzz_one(std::string_view bytes) {
    for (const MdnsService& service : pairing::parse_mdns_services(bytes)) {
        fuzz::check(!service.name.empty(), "a service without a name");
        const std::size_t colon = service.address.rfind(':');
        fuzz::check(colon != std::string::npos, "an address without a port");
        fuzz::check(
            text::parse_u16(std::string_view(service.address).substr(colon + 1)).has_value(),
            "a port that is not a number");
        fuzz::check(service.host().size() == colon, "the host is not the part before the port");
    }
}
