// Tool lookup and the application's folders, against real files in temporary folders.
#include <gtest/gtest.h>

#include <unistd.h>

#include "paths.hpp"
#include "test_support.hpp"

using namespace test_support;
namespace fs = std::filesystem;

namespace {

// The fixed system folders are searched before PATH; a machine that has a tool there would
// answer every lookup from it.
bool system_folder_has(const std::string& name) {
    // Any existing entry in these folders counts, so the tests skip even where lookup might pass
    // over it.
    for (const char* folder :
         {"/opt/homebrew/bin", "/usr/local/bin", "/opt/homebrew/opt/scrcpy/bin",
          "/opt/homebrew/opt/android-platform-tools/bin"})
        if (fs::exists(fs::path(folder) / name)) return true;
    return false;
}

}  // namespace

// From the table: an unset or empty HOME yields neither folder, even with an absolute
// XDG_DATA_HOME. An empty or relative XDG_DATA_HOME falls back to HOME/.local/share. The media
// folder follows HOME alone, so "/x/data" moves only the data folder.
TEST(Paths, FoldersFollowHomeAndXdgDataHome) {
    struct Case {
        std::optional<std::string> home, xdg_data;
        std::optional<fs::path> data, media;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"", "/x", std::nullopt, std::nullopt},
        {"/h", std::nullopt, "/h/.local/share/Pocketglass", "/h/Videos/Pocketglass"},
        {"/h", "", "/h/.local/share/Pocketglass", "/h/Videos/Pocketglass"},
        {"/h", "/x/data", "/x/data/Pocketglass", "/h/Videos/Pocketglass"},
        {"/h", "relative", "/h/.local/share/Pocketglass", "/h/Videos/Pocketglass"},
    };
    for (const auto& c : cases) {
        ScopedEnv home("HOME", c.home), xdg("XDG_DATA_HOME", c.xdg_data);
        // An unset HOME prints as "(unset)", so a failure names the HOME it ran under.
        EXPECT_EQ(paths::data_dir(), c.data) << c.home.value_or("(unset)");
        EXPECT_EQ(paths::media_root(), c.media) << c.home.value_or("(unset)");
    }
}

// The runtime folder under the home comes before PATH, and PATH entries are taken in order. A
// folder or a dangling link at a tool's name is passed over. A link is followed but reported at
// the link's own path. The plain files here carry no executable flag, so only being a regular file
// decides.
TEST(Paths, ResolveTakesTheFirstRegularFileInGroupOrder) {
    if (system_folder_has("adb")) GTEST_SKIP() << "a system folder holds adb";
    enum Entry { File, Folder, Link, DanglingLink };
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, Entry>> entries;  // relative to the temporary home
        std::optional<std::pair<std::string, ToolSource>> expected;
    };
    // This path is relative to the temporary home, like the entries.
    const std::string runtime = ".local/share/Pocketglass/runtime/adb";
    const Case cases[] = {
        {"later PATH folder", {{"p2/adb", File}}, {{"p2/adb", ToolSource::Path}}},
        {"first PATH folder wins",
         {{"p1/adb", File}, {"p2/adb", File}},
         {{"p1/adb", ToolSource::Path}}},
        {"runtime before PATH",
         {{runtime, File}, {"p1/adb", File}},
         {{runtime, ToolSource::Runtime}}},
        {"a folder is no tool",
         {{runtime, Folder}, {"p2/adb", File}},
         {{"p2/adb", ToolSource::Path}}},
        {"links are followed", {{"p1/adb", Link}}, {{"p1/adb", ToolSource::Path}}},
        {"dangling link skipped",
         {{"p1/adb", DanglingLink}, {"p2/adb", File}},
         {{"p2/adb", ToolSource::Path}}},
        {"nowhere", {{"elsewhere/adb", File}}, std::nullopt},
    };
    for (const auto& c : cases) {
        IsolatedHome home;
        // Only p1 and p2 are searched, so the "nowhere" case's elsewhere/adb is never found.
        ScopedEnv path("PATH", (home / "p1").string() + ":" + (home / "p2").string());
        for (const auto& [relative, entry] : c.entries) {
            const fs::path target = home / relative;
            fs::create_directories(target.parent_path());
            if (entry == File) write_file(target, "not executable on purpose");
            if (entry == Folder) fs::create_directories(target);
            if (entry == Link) {
                // The link's target lies outside PATH, so a match can only come through the link
                // in p1.
                write_file(home / "real-adb", "#!/bin/sh\n", true);
                fs::create_symlink(home / "real-adb", target);
            }
            // "missing" is never created, so this link leads nowhere.
            if (entry == DanglingLink) fs::create_symlink(home / "missing", target);
        }
        std::optional<ResolvedTool> expected;
        // Expected paths are joined here because each case has a fresh home.
        if (c.expected) expected = ResolvedTool{home / c.expected->first, c.expected->second};
        EXPECT_EQ(paths::resolve(Tool::Adb), expected) << c.name;
    }
}

// With HOME empty the PATH search still finds the tool. With PATH unset, a file in dir/bin is no
// longer found, since that folder is not the runtime folder.
TEST(Paths, ResolveWithoutHomeOrPath) {
    if (system_folder_has("scrcpy")) GTEST_SKIP() << "a system folder holds scrcpy";
    TempDir dir;
    write_file(dir / "bin/scrcpy", "");
    {
        ScopedEnv home("HOME", ""), path("PATH", (dir / "bin").string());
        EXPECT_EQ(paths::resolve(Tool::Scrcpy),
                  (ResolvedTool{dir / "bin/scrcpy", ToolSource::Path}));
    }
    // The inner guards have already ended, so these set both variables anew.
    ScopedEnv home("HOME", dir.path().string()), path("PATH", std::nullopt);
    EXPECT_EQ(paths::resolve(Tool::Scrcpy), std::nullopt);
}

TEST(Paths, EmptyPathEntryMeansTheCurrentFolder) {
    if (system_folder_has("adb")) GTEST_SKIP() << "a system folder holds adb";
    TempDir dir;
    write_file(dir / "adb", "");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    // The trailing colon leaves an empty last PATH entry, which stands for the current folder; the
    // match is then the bare relative "adb".
    ScopedEnv home("HOME", dir.path().string()), path("PATH", "/nonexistent:");
    const auto found = paths::resolve(Tool::Adb);
    // Put back before the temporary folder is removed at the end of the test.
    fs::current_path(before);
    EXPECT_EQ(found, (ResolvedTool{"adb", ToolSource::Path}));
}

TEST(Paths, ExecutableNamesAndDir) {
    EXPECT_EQ(paths::executable_names(Tool::Adb), std::vector<std::string>{"adb"});
    EXPECT_EQ(paths::executable_names(Tool::Scrcpy), std::vector<std::string>{"scrcpy"});
    ASSERT_TRUE(paths::executable_dir());
    // The executable's folder is the one holding the running test binary, named core_tests.
    EXPECT_TRUE(fs::exists(*paths::executable_dir() / "core_tests"));
}

// A stamp names the resolved path and reflects the file found there. Replacing the file under the
// same name, or another folder taking precedence in PATH, gives a different stamp. No match gives
// none.
TEST(Paths, AStampChangesWithTheToolsPathOrFile) {
    if (system_folder_has("adb")) GTEST_SKIP() << "a system folder holds adb";
    TempDir dir;
    write_file(dir / "a/adb", "#!/bin/sh\n", true);
    ScopedEnv home("HOME", dir.path().string()), path("PATH", (dir / "a").string());
    const auto first = paths::stamp(Tool::Adb);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path, dir / "a/adb");
    EXPECT_EQ(paths::stamp(Tool::Adb), first) << "the same file";

    // Upgraded in place: a new file under the same name.
    write_file(dir / "a/adb.new", "#!/bin/sh\necho 35\n", true);
    // The rename puts a new file under the old name, so only the file differs from the first
    // stamp.
    fs::rename(dir / "a/adb.new", dir / "a/adb");
    const auto upgraded = paths::stamp(Tool::Adb);
    ASSERT_TRUE(upgraded);
    EXPECT_NE(upgraded, first);

    // Another adb found first.
    fs::create_directories(dir / "b");
    fs::copy_file(dir / "a/adb", dir / "b/adb");
    // This later guard overrides the earlier PATH value: b now comes before a.
    ScopedEnv both("PATH", (dir / "b").string() + ":" + (dir / "a").string());
    const auto other = paths::stamp(Tool::Adb);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->path, dir / "b/adb");

    // "empty" is never created, so adb is found nowhere.
    ScopedEnv none("PATH", (dir / "empty").string());
    EXPECT_EQ(paths::stamp(Tool::Adb), std::nullopt);
}
