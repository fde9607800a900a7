// Benchmarks that build a root view read the data folder: point HOME at a folder of their own.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline void use_scratch_home() {
    auto home =
        std::filesystem::temp_directory_path() / ("pocketglass-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
}
