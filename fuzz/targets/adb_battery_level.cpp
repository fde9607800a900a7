// The battery report of "dumpsys battery": a level, when there is one, is at most 100.
#include "adb.hpp"
#include "driver.hpp"

void fuzz_one(std::string_view bytes) {
    const auto level = adb::parse_battery_level(bytes);
    fuzz::check(!level || *level <= 100, "a battery level above 100");
}
