// The environment given to scrcpy, and the built-in lookup group, seen from a probe program
// copied next to fake tool folders.
#include <gtest/gtest.h>

#include "paths.hpp"
#include "process.hpp"
#include "runtime_env.hpp"
#include "test_support.hpp"

using namespace test_support;
namespace fs = std::filesystem;

namespace {

// Runs a copy of the probe from `dir` and returns its output lines.
std::vector<std::string> probe_from(const fs::path& dir) {
    // The probe is copied rather than run from the build folder, so its own folder is root/E,
    // which is the folder every expected line below is judged from.
    fs::create_directories(dir);
    fs::copy_file(fs::path(POCKETGLASS_TESTING_BIN_DIR) / "tool_probe", dir / "tool_probe");
    // On failure the error text is printed, and value_or("") turns the output into no lines, so
    // the comparison in the test fails instead of the test crashing.
    auto output = process::output_text({.program = dir / "tool_probe"}, std::chrono::seconds(30));
    EXPECT_TRUE(output) << output.error();
    std::vector<std::string> lines;
    std::istringstream in(output.value_or(""));
    // getline drops each newline, and a last line without one is still kept.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

// Each case lays out files under a fresh root, sets HOME and PATH, runs the probe from root/E and
// compares every line it prints.
TEST(RuntimeEnv, BuiltInGroupAndServerFileFromTheExecutableFolder) {
    struct Case {
        std::string name;
        std::vector<std::string> files, folders;  // relative to a temporary root; E is root/E
        std::optional<std::string> path;    // PATH while probing (relative entries are in root)
        std::vector<std::string> expected;  // "ROOT" stands for the root
    };
    // In the first case, E/runtime/adb wins over E/scrcpy/adb and E/adb, and its folder is put
    // before ROOT/bin in PATH. The fourth case finds adb on PATH and expects no PATH line at all.
    // The fifth expects the server from E/../Resources ahead of E and E/runtime.
    const Case cases[] = {
        {"runtime first, own PATH entry",
         {"E/runtime/adb", "E/scrcpy/adb", "E/adb", "E/scrcpy/scrcpy"},
         {},
         "ROOT/bin",
         {"adb=ROOT/E/runtime/adb 0", "scrcpy=ROOT/E/scrcpy/scrcpy 0",
          "server=", "env ADB=ROOT/E/runtime/adb", "env PATH=ROOT/E/runtime:ROOT/bin"}},
        {"a folder named adb is skipped",
         {"E/scrcpy/adb"},
         {"E/runtime/adb"},
         "ROOT/bin",
         {"adb=ROOT/E/scrcpy/adb 0", "scrcpy=", "server=", "env ADB=ROOT/E/scrcpy/adb",
          "env PATH=ROOT/E/scrcpy:ROOT/bin"}},
        {"own adb without PATH",
         {"E/adb"},
         {},
         std::nullopt,
         {"adb=ROOT/E/adb 0", "scrcpy=", "server=", "env ADB=ROOT/E/adb", "env PATH=ROOT/E"}},
        {"adb on PATH leaves PATH alone",
         {"bin/adb", "E/scrcpy-server", "E/runtime/scrcpy-server"},
         {},
         "ROOT/bin",
         {"adb=ROOT/bin/adb 3", "scrcpy=", "server=ROOT/E/scrcpy-server", "env ADB=ROOT/bin/adb",
          "env SCRCPY_SERVER_PATH=ROOT/E/scrcpy-server"}},
        {"server beside the app bundle first",
         {"Resources/scrcpy-server", "E/scrcpy-server", "E/runtime/scrcpy-server"},
         {},
         "ROOT/bin",
         {"adb=", "scrcpy=", "server=ROOT/E/../Resources/scrcpy-server",
          "env SCRCPY_SERVER_PATH=ROOT/E/../Resources/scrcpy-server"}},
    };
    // A new root for each case keeps one case's files from satisfying the next case's lookups.
    for (const auto& c : cases) {
        TempDir root;
        const std::string r = root.path().string();
        // Replaces every "ROOT" with the temporary root, so "ROOT/bin" becomes "<root>/bin".
        auto rooted = [&](std::string text) {
            for (std::size_t at; (at = text.find("ROOT")) != std::string::npos;)
                text.replace(at, 4, r);
            return text;
        };
        for (const auto& file : c.files) write_file(root / file, "");
        for (const auto& folder : c.folders) fs::create_directories(root / folder);
        // HOME points into the root, so nothing in the real home folder can be found.
        ScopedEnv home("HOME", (root / "home").string());
        std::optional<std::string> path;
        // Left empty for the case that probes without any PATH.
        if (c.path) path = rooted(*c.path);
        // The probe is started by absolute path, so PATH may be anything here.
        ScopedEnv path_env("PATH", path);
        std::vector<std::string> expected;
        for (const auto& line : c.expected) expected.push_back(rooted(line));
        EXPECT_EQ(probe_from(root / "E"), expected) << c.name;
    }
}

// An adb in that folder would break the first block's empty-environment expectation, so the test
// is skipped instead.
TEST(RuntimeEnv, InProcessSetsAdbOnlyWhenFound) {
    if (fs::exists("/usr/local/bin/adb")) GTEST_SKIP() << "a system folder holds adb";
    TempDir dir;
    ScopedEnv home("HOME", dir.path().string());
    {
        // PATH names a folder that does not exist and HOME is empty, so no adb is found and
        // nothing is added.
        ScopedEnv path("PATH", (dir / "none").string());
        process::Command command{.program = "scrcpy"};
        session::apply_runtime_env(command);
        EXPECT_TRUE(command.env.empty());
    }
    // An empty file named adb is enough to be found on PATH.
    write_file(dir / "bin/adb", "");
    ScopedEnv path("PATH", (dir / "bin").string());
    process::Command command{.program = "scrcpy", .env = {{"ADB", "old"}}};
    session::apply_runtime_env(command);
    using Env = std::vector<std::pair<std::string, std::string>>;
    // The seeded ADB=old is replaced rather than joined by a second entry, so exactly one pair
    // remains.
    EXPECT_EQ(command.env, (Env{{"ADB", (dir / "bin/adb").string()}}));
}
