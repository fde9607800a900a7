// Keys of the kit's caches of measured and drawn things: the numbers that decide an entry, as
// their bytes, then any text. Caches are looked up for every box and text of every frame;
// formatting the numbers as text took longer than drawing what they found. Internal to the kit.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace kit {

class CacheKey {
public:
    // Starts a key afresh; the buffer keeps its room, so that looking a key up allocates nothing.
    CacheKey& clear() {
        bytes_.clear();
        return *this;
    }
    template <class T>
    requires std::is_arithmetic_v<T> || std::is_enum_v<T> CacheKey& add(T number) {
        bytes_.append(reinterpret_cast<const char*>(&number), sizeof number);
        return *this;
    }
    CacheKey& add(std::string_view text) {
        add(text.size());
        bytes_.append(text);
        return *this;
    }
    std::string_view view() const { return bytes_; }

private:
    std::string bytes_;
};

// For maps keyed by std::string that are looked up by a CacheKey's view without a copy.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace kit
