// The screen size answer of "wm size".
#include "adb.hpp"
#include "driver.hpp"

void fuzz_one(std::string_view bytes) { (void)adb::parse_physical_size(bytes); }
