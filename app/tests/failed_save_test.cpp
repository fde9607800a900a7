// Saves of the user's choices that fail are told in the status line of the page where the choice
// was made, in the system's words, and only once until that file saves again.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "page_fixture.hpp"
#include "page_support.hpp"
#include "paths.hpp"
#include "prefs.hpp"

namespace {

namespace fs = std::filesystem;
namespace kt = kit::testing;

const std::string alert = "triangle-alert";  // the status line's icon of an error

class FailedSave : public PageTest {
protected:
    // A folder where the save puts its temporary file: the save fails with "Is a directory".
    void block(const std::string& file) {
        fs::create_directories(*paths::data_dir() / (file + ".tmp") / "x");
    }
    void unblock(const std::string& file) { fs::remove_all(*paths::data_dir() / (file + ".tmp")); }
    // The status line as the page shows it: its icon and its text.
    static std::optional<std::pair<std::string, std::string>> status_shown(
        const kit::Element& page) {
        const kit::Element* line = kt::find(page, "status");
        if (!line) return std::nullopt;
        return std::pair(kt::icons(*line).front(), kt::texts(*line).front());
    }
};

TEST_F(FailedSave, IsToldOnThePageOfTheControl) {
    const std::string phone = "192.168.1.42:5555";
    select_phone(phone, true);
    view->remembered.remember_wifi(phone, std::nullopt);
    struct Case {
        std::string control;
        std::string file;
        std::function<kit::Element()> page;
        std::string told;
    };
    const Case cases[] = {
        {"sw-menubar", "prefs.json", [&] { return view->settings_page(*window, app); },
         "Could not save your settings: Is a directory."},
        {"sw-autoconnect", "prefs.json", [&] { return view->wireless_page(*window, app); },
         "Could not save your settings: Is a directory."},
        {"sw-autostart", "remembered-phones.json", [&] { return page(Mode::Mirror); },
         "Could not save your remembered phones: Is a directory."},
        {"rf-" + phone, "remembered-phones.json", [&] { return view->wireless_page(*window, app); },
         "Could not save your remembered phones: Is a directory."},
    };
    view->pair_method = PairMethod::Code;  // no QR pairing job
    for (const auto& c : cases) {
        view->status.reset();
        block(c.file);
        ASSERT_TRUE(kt::click(c.page(), c.control, app)) << c.control;
        EXPECT_EQ(status_shown(c.page()), std::pair(alert, c.told)) << c.control;
        unblock(c.file);
        // Saves that work, so that the next case's failure is news again.
        view->save_remembered();
        view->tell_save(SavedFile::Settings, prefs::current(app).save());
    }
}

// Told once for a file that keeps failing the same way; a save that works says nothing and makes
// the next failure news again, as does a failure for another reason.
TEST_F(FailedSave, IsToldOnceUntilTheFileSavesAgain) {
    auto settings = [&] { return view->settings_page(*window, app); };
    struct Step {
        std::function<void()> before;
        bool tells;
    };
    const Step steps[] = {
        {[&] { block("prefs.json"); }, true},
        {[] {}, false},
        {[&] { unblock("prefs.json"); }, false},
        {[&] { block("prefs.json"); }, true},
        {[&] {
             fs::remove_all(*paths::data_dir());
             test_support::write_file(*paths::data_dir(), "a file where the folder belongs");
         },
         true},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        steps[i].before();
        auto stamp = view->status_stamp;
        auto requests = view->requests();
        ASSERT_TRUE(kt::click(settings(), "sw-menubar", app)) << i;
        EXPECT_EQ(view->status_stamp - stamp, steps[i].tells ? 1u : 0u) << i;
        EXPECT_EQ(view->requests() - requests, 1u) << i << ": every click asks for one frame";
        EXPECT_TRUE(kt::find(settings(), "status")) << i;
    }
    EXPECT_EQ(status_shown(settings()),
              std::pair(alert, std::string("Could not save your settings: Not a directory.")));
}

}  // namespace
