// One option of an encoder line: the input is the key, a line feed, and the line.
#include "adb.hpp"
#include "driver.hpp"
#include "text.hpp"

void fuzz_one(std::string_view bytes) {
    const std::string_view all = bytes;
    const std::size_t split = all.find('\n');
    const std::string_view key = all.substr(0, split);
    const std::string_view line = split == std::string_view::npos ? "" : all.substr(split + 1);
    if (const auto value = adb::option_value(line, key)) {
        fuzz::check(!value->empty(), "an empty option value");
        fuzz::check(text::split_whitespace(*value).size() == 1, "a value with blanks");
    }
}
