// The generated case-mapping tables behind text::to_lower and text::to_upper.
#pragma once

#include <span>

namespace text::detail {

// One code point and what it maps to: up to three code points, unused ones zero.
struct CaseMapping {
    char32_t from;
    char32_t to[3];
};

// Sorted by `from`; code points not listed map to themselves.
extern const std::span<const CaseMapping> lower_table;
extern const std::span<const CaseMapping> upper_table;

}  // namespace text::detail
