// The phone's "ip route": the address found is one token of the output.
#include "driver.hpp"
#include "wireless.hpp"

void fuzz_one(std::string_view bytes) {
    if (const auto address = wireless::parse_ip_route(bytes)) {
        fuzz::check(!address->empty(), "an empty address");
        fuzz::check(bytes.find(*address) != std::string_view::npos, "an address not in the output");
    }
}
