// What every fuzz harness shares: the entry point it defines, invariant checks that abort (so
// that afl-fuzz records the input), and a scratch folder for harnesses that go through files.
#pragma once

#include <filesystem>
#include <string_view>

// Defined by each harness: runs the code under test on one input.
void fuzz_one(std::string_view bytes);

namespace fuzz {

// Aborts with `what` on standard error when `holds` is false.
void check(bool holds, std::string_view what);

// A folder of this process's own, removed when the process ends normally.
const std::filesystem::path& scratch_folder();

// Writes `bytes` to `path`, replacing it; aborts on failure (the harness, not the code under
// test, would be broken).
void put_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace fuzz
