// adb's phone list: any bytes give phones with a serial and a state, never a crash. The
// parsers take raw bytes here: decoded tool output is one case of those.
#include "adb.hpp"
#include "driver.hpp"

void fuzz_one(std::string_view bytes) {
    for (const DeviceInfo& phone : adb::parse_devices(bytes)) {
        fuzz::check(!phone.serial.empty(), "a phone without a serial");
        fuzz::check(!phone.state.empty(), "a phone without a state");
    }
}
