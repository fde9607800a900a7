// Shared helpers of the core tests: unique temporary folders, scoped environment variables,
// files, and an isolated home.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "pocketglass-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& relative) const { return path_ / relative; }

private:
    fs::path path_;
};

// Sets (or, with nothing, unsets) a variable and restores the old state on destruction.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        apply(value);
    }
    ~ScopedEnv() { apply(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void apply(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    std::string name_;
    std::optional<std::string> old_;
};

// Writes a file, making its parent folders; `executable` adds the execute bits.
inline void write_file(const fs::path& path, const std::string& content, bool executable = false) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    if (executable)
        fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add);
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline fs::path fake_bin_dir() { return fs::path(POCKETGLASS_TESTING_DIR) / "fake-bin"; }

// A temporary HOME (with the XDG folders inside it), so that nothing of the user's real home
// is read or written.
class IsolatedHome {
public:
    IsolatedHome()
        : home_("HOME", dir_.path().string()),
          data_("XDG_DATA_HOME", std::nullopt),
          config_("XDG_CONFIG_HOME", (dir_ / ".config").string()),
          cache_("XDG_CACHE_HOME", (dir_ / ".cache").string()) {}
    const fs::path& path() const { return dir_.path(); }
    fs::path operator/(const fs::path& relative) const { return dir_ / relative; }

private:
    TempDir dir_;
    ScopedEnv home_, data_, config_, cache_;
};

}  // namespace test_support
