// A typed six-digit pairing code.
#include <algorithm>

#include "driver.hpp"
#include "pairing.hpp"

void fuzz_one(std::string_view bytes) {
    if (const auto code = pairing::normalize_code(bytes)) {
        fuzz::check(code->size() == 6, "a code that is not six characters");
        fuzz::check(std::ranges::all_of(*code, [](char c) { return c >= '0' && c <= '9'; }),
                    "a code that is not digits");
        // The comparison is between optionals, so it also fails when the normalised code is
        // rejected on a second pass.
        fuzz::check(pairing::normalize_code(*code) == code, "normalising is not stable");
    }
}
