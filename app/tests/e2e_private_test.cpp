// What the program keeps of its user is theirs alone: the data folder and its stores say which
// phones they have and where.
#include <fmt/format.h>

#include "e2e_support.hpp"

using namespace e2e;

namespace {

std::string mode_of(const fs::path& path) {
    return fmt::format("{:o}", static_cast<unsigned>(fs::status(path).permissions()));
}

}  // namespace

// Started under the usual umask, which would open them to every user of the machine.
TEST_F(WholeApp, TheDataFolderAndItsStoresArePrivate) {
    add_phone(tools, "R58M1234");
    const mode_t umask_before = ::umask(022);
    start();
    ::umask(umask_before);
    ASSERT_TRUE(program->click("sw-autostart"));
    ASSERT_TRUE(program->click("nav-settings"));
    ASSERT_TRUE(program->click("sw-menubar"));
    ASSERT_TRUE(
        program->wait_for("the tray gone", [](const json& p) { return !p.contains("tray"); }));
    program->key("ctrl+q");
    auto ended = program->wait_exit(std::chrono::seconds(30));
    ASSERT_TRUE(ended) << "the program quits";
    EXPECT_TRUE(ended->success()) << ended->describe();

    for (const fs::path& folder :
         {tools.home() / ".local", tools.home() / ".local/share", data_dir()})
        EXPECT_EQ(mode_of(folder), "700") << folder;
    for (const char* store : {"prefs.json", "remembered-phones.json"})
        EXPECT_EQ(mode_of(data_dir() / store), "600") << store;
}
