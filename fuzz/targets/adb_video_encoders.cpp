// The engine's encoder list: sorted, without duplicates, names never empty or quoted at the ends.
#include <algorithm>

#include "adb.hpp"
#include "driver.hpp"

void fuzz_one(std::string_view bytes) {
    const auto encoders = adb::parse_video_encoders(bytes);
    auto order = [](const VideoEncoder& e) {
        return std::pair(codec_text(e.codec), std::string_view(e.name));
    };
    fuzz::check(std::ranges::is_sorted(encoders, {}, order), "encoders out of order");
    fuzz::check(std::ranges::adjacent_find(encoders) == encoders.end(), "a duplicate encoder");
    for (const VideoEncoder& e : encoders) {
        fuzz::check(!e.name.empty(), "an encoder without a name");
        fuzz::check(!e.name.starts_with('\'') && !e.name.ends_with('"'), "a quoted name");
    }
}
