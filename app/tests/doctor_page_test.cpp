// The Doctor page: the rows of a report, the waiting text, and "Run again" with the fake tools.
#include <gtest/gtest.h>

#include <algorithm>

#include "page_fixture.hpp"
#include "page_support.hpp"
#include "strings.hpp"

namespace {

namespace kt = kit::testing;

// The check rows of the page: (icon, title, detail), in order.
struct Row {
    std::string icon, title, detail;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << "{" << r.icon << ", " << r.title << ", " << r.detail << "}";
}

class DoctorPage : public PageTest {
protected:
    kit::Element page() { return view->doctor_page(*window, app); }
    // The card's children after its header row.
    std::vector<Row> rows() {
        auto tree = page();
        const auto& card = tree.child_elements().at(1);
        std::vector<Row> out;
        for (std::size_t i = 1; i < card.child_elements().size(); ++i) {
            const auto& row = card.child_elements()[i];
            auto icons = kt::icons(row);
            auto texts = kt::texts(row);
            out.push_back(
                {icons.empty() ? "" : icons[0], texts.at(0), texts.size() > 1 ? texts[1] : ""});
        }
        return out;
    }
};

using Phones = std::vector<DeviceInfo>;
const ToolCheck adb_found{"/usr/bin/adb", "Android Debug Bridge version 1.0.41", ToolSource::Path};

TEST_F(DoctorPage, RowsOfAReport) {
    // Neither tool comes with Pocketglass on Linux: the rows say what to install and where the
    // lookup searches, and the listing's row does not send the user to the page it is on.
    const std::string runtime = (tools.home() / ".local/share/Pocketglass/runtime").string();
    const std::string install_adb =
        "Install adb from your distribution's packages; Pocketglass "
        "looks for it in its own folder, in " +
        runtime + ", in /usr/local/bin and on PATH.";
    const std::string install_scrcpy =
        "Install scrcpy 4.0 or newer; Pocketglass looks for it in "
        "its own folder, in " +
        runtime + ", in /usr/local/bin and on PATH.";
    struct Case {
        const char* name;
        DoctorReport report;
        std::vector<Row> expected;
    };
    const Case cases[] = {
        {"both tools missing, listing failed",
         {{}, {}, std::string("adb was not found.")},
         {{"circle-x", "adb not found", install_adb},
          {"circle-x", "scrcpy not found", install_scrcpy},
          {"circle-x", "Could not list phones", "adb was not found."}}},
        {"found tools, one without a version, no phone",
         {adb_found, {"/opt/pg/runtime/scrcpy", std::nullopt, ToolSource::Runtime}, Phones{}},
         {{"circle-check", "adb: Android Debug Bridge version 1.0.41",
           "/usr/bin/adb (found on PATH)"},
          {"circle-check", "scrcpy: found", "/opt/pg/runtime/scrcpy (downloaded runtime)"},
          {"info", "No phone connected",
           "Turn on USB debugging, plug in, and tap Allow on the phone."}}},
        {"phones ready and not",
         {adb_found,
          {"/usr/local/bin/scrcpy", "scrcpy 4.1", ToolSource::Homebrew},
          Phones{{.serial = "R58M", .state = "unauthorized"},
                 {.serial = "192.168.1.51:5555", .state = "authorizing", .wireless = true},
                 {.serial = "192.168.1.50:5555",
                  .state = "device",
                  .model = "Pixel_7",
                  .wireless = true},
                 {.serial = "0A1B", .state = "device"},
                 {.serial = "0C2D", .state = "offline"}}},
         {{"circle-check", "adb: Android Debug Bridge version 1.0.41",
           "/usr/bin/adb (found on PATH)"},
          {"circle-check", "scrcpy: scrcpy 4.1", "/usr/local/bin/scrcpy (Homebrew)"},
          {"circle-x", "R58M", "Unlock the phone and tap Allow on the USB debugging prompt."},
          {"circle-x", "192.168.1.51:5555",
           "Unlock the phone and tap Allow on the USB debugging prompt."},
          {"circle-check", "Pixel 7", "Wi-Fi · ready"},
          {"circle-check", "0A1B", "USB · ready"},
          {"circle-x", "0C2D", "The phone is offline. Reconnect it and try again."}}},
    };
    for (const auto& c : cases) {
        view->doctor = c.report;
        EXPECT_EQ(rows(), c.expected) << c.name;
    }

    // An engine known to be older than the launches work with is found but of no use; one whose
    // version is unknown passes.
    const std::pair<std::string, Row> engines[] = {
        {"scrcpy 1.25 <https://github.com/Genymobile/scrcpy>",
         {"circle-x", "scrcpy: scrcpy 1.25 <https://github.com/Genymobile/scrcpy>",
          "/usr/bin/scrcpy (found on PATH) is too old. " + install_scrcpy}},
        {"scrcpy v3.3",
         {"circle-x", "scrcpy: scrcpy v3.3",
          "/usr/bin/scrcpy (found on PATH) is too old. " + install_scrcpy}},
        {"scrcpy 4.0 <https://github.com/Genymobile/scrcpy>",
         {"circle-check", "scrcpy: scrcpy 4.0 <https://github.com/Genymobile/scrcpy>",
          "/usr/bin/scrcpy (found on PATH)"}},
        {"my own build",
         {"circle-check", "scrcpy: my own build", "/usr/bin/scrcpy (found on PATH)"}},
    };
    for (const auto& [version, row] : engines) {
        view->doctor =
            DoctorReport{adb_found, {"/usr/bin/scrcpy", version, ToolSource::Path}, Phones{}};
        EXPECT_EQ(rows().at(1), row) << version;
    }
    view->doctor = DoctorReport{{"/x/adb", "1", ToolSource::BuiltIn}, {}, Phones{}};
    EXPECT_EQ(rows().at(0).detail, "/x/adb (built into the app)");
}

TEST_F(DoctorPage, RunAgainStartsOneCheckAndKeepsTheLastReport) {
    tools.add_phone("R58M", "device", "model:Pixel_7");
    auto contains = [&](const std::string& t) { return page_support::shows(page(), t); };

    // First opening: no report yet, so the page waits.
    view->set_page(Page::Doctor);
    ASSERT_TRUE(view->doctor_task);
    EXPECT_TRUE(contains("Checking tools and phones…"));
    EXPECT_TRUE(contains("Checking…"));
    EXPECT_FALSE(kt::click(page(), "rerun", app)) << "disabled while checking";
    tick_until([&] { return view->doctor.has_value(); });
    EXPECT_FALSE(view->doctor_task);
    EXPECT_TRUE(contains("Run again"));
    EXPECT_TRUE(contains("adb: Android Debug Bridge version 1.0.41"));
    EXPECT_TRUE(contains("Pixel 7"));

    // Two quick clicks on the same drawing start one check; the old report stays meanwhile.
    auto drawn = page();
    ASSERT_TRUE(kt::click(drawn, "rerun", app));
    auto* running = view->doctor_task->receiver.get();
    ASSERT_TRUE(kt::click(drawn, "rerun", app));
    EXPECT_EQ(view->doctor_task->receiver.get(), running);
    EXPECT_TRUE(contains("Checking…"));
    EXPECT_TRUE(contains("Pixel 7"));
    EXPECT_FALSE(contains("Checking tools and phones…"));
    tick_until([&] { return !view->doctor_task; });
}

TEST_F(DoctorPage, Pictures) {
    view->devices = {{.serial = "R58M", .state = "device", .model = "Galaxy_S23"},
                     {.serial = "192.168.1.50:5555", .state = "offline", .wireless = true}};
    view->doctor = DoctorReport{
        adb_found,
        {"/usr/local/bin/scrcpy", "scrcpy 4.1 <https://example.invalid>", ToolSource::Homebrew},
        view->devices};
    EXPECT_TRUE(page_support::shoot(view, app, Page::Doctor, "doctor-page"));

    // What a Debian user meets first: the distribution's adb, and no scrcpy.
    test_support::ScopedEnv data("XDG_DATA_HOME", "/home/user/.local/share");
    view->doctor->adb.version = "Android Debug Bridge version 1.0.41";
    view->doctor->scrcpy = {};
    view->devices = {{.serial = "192.168.1.50:5555", .state = "authorizing", .wireless = true}};
    view->doctor->devices = view->devices;
    EXPECT_TRUE(page_support::shoot(view, app, Page::Doctor, "doctor-page-no-scrcpy"));

    // An engine too old, as Debian's own package once was.
    view->doctor->scrcpy = {"/usr/bin/scrcpy", "scrcpy 1.25 <https://github.com/Genymobile/scrcpy>",
                            ToolSource::Path};
    EXPECT_TRUE(page_support::shoot(view, app, Page::Doctor, "doctor-page-old-engine"));

    // No adb: the report and the phone list as the checks and a listing leave them.
    view->devices.clear();
    view->device_error = strings::adb_error(AdbError::AdbMissing{});
    view->doctor = DoctorReport{{}, view->doctor->scrcpy, std::string("adb was not found.")};
    view->doctor->scrcpy.version = "scrcpy 4.1 <https://github.com/Genymobile/scrcpy>";
    EXPECT_TRUE(page_support::shoot(view, app, Page::Doctor, "doctor-page-no-adb"));
}

}  // namespace
