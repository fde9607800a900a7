// The whole program under bad conditions, from the outside: an adb that hangs, tools that print
// garbage and bytes that are not UTF-8, and a data folder that is read-only or full.
#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "e2e_support.hpp"

using namespace e2e;

namespace {

// The replacement character, as the window shows a byte that is not UTF-8.
const std::string replacement = "\xEF\xBF\xBD";

// Steps that each save a store: the learned profile, an auto-start choice, a preference. After
// each, `saved` is given the store's file name (to wait for what the window says of it).
void save_every_store(Program& program,
                      const std::function<void(const std::string& file)>& saved = {}) {
    auto after = [&](const std::string& file) {
        if (saved) saved(file);
    };
    ASSERT_TRUE(program.click("start"));
    ASSERT_TRUE(program.wait_for("the session",
                                 [](const json& p) { return shows(p, "Session started."); }));
    ASSERT_NO_FATAL_FAILURE(after("learned-profiles.json"));
    ASSERT_TRUE(program.click("sw-autostart"));
    ASSERT_NO_FATAL_FAILURE(after("remembered-phones.json"));
    ASSERT_TRUE(program.click("nav-settings"));
    ASSERT_TRUE(program.click("sw-menubar"));
    ASSERT_TRUE(
        program.wait_for("the tray gone", [](const json& p) { return !p.contains("tray"); }));
    ASSERT_NO_FATAL_FAILURE(after("prefs.json"));
}

void quit(Program& program) {
    program.key("ctrl+q");
    auto ended = program.wait_exit(std::chrono::seconds(30));
    ASSERT_TRUE(ended) << "the program quits";
    EXPECT_TRUE(ended->success()) << ended->describe();
}

// While adb hangs the sidebar says there is no phone yet, until the listing's 15 s limit passes
// and it shows that failure instead; how long the test's steps take decides which one it sees.
bool lists_no_phone(const json& p) {
    return shows(p, "No phone yet", "phones") || shows(p, "timed out after 15 s", "phones");
}

}  // namespace

TEST_F(WholeApp, AnAdbThatHangsNeverHoldsUpTheWindow) {
    tools.set_adb("hang", "");
    start();
    ASSERT_TRUE(program->wait_for("the window", lists_no_phone));

    // Each page starts tool work of its own that then hangs: the Doctor's checks, the Wi-Fi
    // page's discovery and QR pairing, and the listing that the refresh button forces. The first
    // visit of each page only fills the painter's caches; the second round is the one measured.
    auto doctor_checks = [&] {
        ASSERT_TRUE(program->click("nav-doctor"));
        // The Doctor checks once per start; should its checks have reached their time-outs
        // already, they are run again so that they hang while the round is measured.
        auto checking = [](const json& p) { return shows(p, "Checking…", "rerun"); };
        auto done = [](const json& p) { return shows(p, "Run again", "rerun"); };
        ASSERT_TRUE(program->wait_for("the Doctor's checks",
                                      [&](const json& p) { return checking(p) || done(p); }));
        if (!checking(program->probe())) {
            ASSERT_TRUE(program->click("rerun"));
        }
        ASSERT_TRUE(program->wait_for("Checking… on the Doctor page", checking));
    };
    const std::pair<const char*, const char*> steps[] = {
        {"nav-wifi", "Looking for phones with Wireless debugging turned on…"},
        {"nav-settings", "Menu bar launcher"},
        {"refresh", "Menu bar launcher"},
    };
    auto run_steps = [&] {
        doctor_checks();
        for (const auto& [control, text] : steps) {
            ASSERT_TRUE(program->click(control));
            ASSERT_TRUE(program->wait_for(fmt::format("{} after clicking {}", text, control),
                                          [&](const json& p) { return shows(p, text); }));
        }
        ASSERT_TRUE(program->click("nav-mirror"));
        ASSERT_TRUE(program->wait_for("the Mirror page without a phone", [](const json& p) {
            return shows(p, "Connect your Android phone", "content") && lists_no_phone(p);
        }));
    };
    ASSERT_NO_FATAL_FAILURE(run_steps());
    auto measured_from = std::chrono::steady_clock::now().time_since_epoch();  // the probe's clock
    ASSERT_NO_FATAL_FAILURE(run_steps());

    std::vector<double> pauses;
    const json probe = program->probe();  // held: a range over a temporary's member dangles
    for (const auto& pause : probe["pauses"])
        if (pause["at_ns"].get<std::int64_t>() > std::chrono::nanoseconds(measured_from).count())
            pauses.push_back(pause["ms"].get<double>());
    double longest = pauses.empty() ? 0 : *std::ranges::max_element(pauses);
#ifndef __SANITIZE_ADDRESS__  // the limit is the optimised program's; sanitizers slow every frame
    EXPECT_LT(longest, 50.0) << "the UI thread's pauses of 20 ms or more: " << json(pauses).dump();
#else
    (void)longest;
#endif

    program->key("ctrl+q");
    auto ended = program->wait_exit(std::chrono::seconds(30));
    ASSERT_TRUE(ended) << "the program quits while its tools still hang";
    EXPECT_TRUE(ended->success()) << ended->describe();
}

TEST_F(WholeApp, GarbageAndBytesThatAreNotUtf8AreShownAndBreakNothing) {
    add_phone(tools, "R58M1234");
    tools.set_adb(
        "devices.out",
        "* daemon \xff noise\nList of devices attached\n\x01\x02\xfe\xff garbage line\n"
        "R58M1234               device product:p model:Gal\xe9xy_S23 device:d transport_id:1\n"
        "\t\t\n:::: device\n\n");
    tools.set_scrcpy("stdout", "INFO: first line\n\n   \n\xff\xfe binary\n");
    tools.set_scrcpy("stderr", "warn \xc3\x28 half a letter\n");
    start();

    ASSERT_TRUE(program->wait_for("the phone, its name mended", [&](const json& p) {
        return shows(p, "Gal" + replacement + "xy S23", "dev-R58M1234");
    }));
    ASSERT_TRUE(program->click("start"));
    ASSERT_TRUE(
        program->wait_for("the session", [](const json& p) { return has_element(p, "stop"); }));
    ASSERT_TRUE(program->click("log-toggle"));
    ASSERT_TRUE(program->wait_for("the engine's lines in the log", [&](const json& p) {
        auto lines = texts_of(p, "log-scroll");
        auto has = [&](const std::string& l) { return std::ranges::count(lines, l) == 1; };
        return has("INFO: first line") && has(replacement + replacement + " binary") &&
               has("scrcpy: warn " + replacement + "( half a letter");
    }));
    auto lines = texts_of(program->probe(), "log-scroll");
    EXPECT_TRUE(std::ranges::none_of(lines, [](const std::string& l) {
        return l.find_first_not_of(" \t") == std::string::npos;
    })) << "blank lines stay out of the log";

    program->key("ctrl+q");
    auto ended = program->wait_exit(std::chrono::seconds(30));
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->success()) << ended->describe();
}

enum class Folder { Writable, Full, ReadOnly };

// A test per kind of folder: three runs of the program in one test would outlast its time limit
// on a busy machine with sanitizers.
class DataFolder : public WholeApp, public ::testing::WithParamInterface<Folder> {
public:
    static std::string name(const ::testing::TestParamInfo<Folder>& info) {
        const char* names[] = {"Writable", "Full", "ReadOnly"};
        return names[static_cast<int>(info.param)];
    }
};

// The writable folder shows that each step does write its store.
TEST_P(DataFolder, ThatIsReadOnlyOrFullLosesNothingThatIsOnDisk) {
    const Folder folder = GetParam();
    add_phone(tools, "R58M1234");
    const std::pair<std::string, std::string> stores[] = {
        {"prefs.json", R"({"menu_bar":true,"auto_connect":false})"},
        {"remembered-phones.json",
         "{\n  \"wifi\": [\n    {\n      \"address\": \"192.168.1.40:5555\",\n      \"name\": "
         "\"Pixel 7\"\n"
         "    }\n  ],\n  \"auto_start\": {\n    \"192.168.1.40:5555\": \"game\"\n  }\n}"},
        {"learned-profiles.json",
         "{\n  \"profiles\": {\n    \"192.168.1.40:5555\\u001fgame\": {\n      \"maxSize\": 1280,\n"
         "      \"maxFps\": 30,\n      \"codec\": \"h264\",\n      \"audio\": false\n    }\n  "
         "}\n}"},
    };
    fs::create_directories(data_dir());
    for (const auto& [file, bytes] : stores) test_support::write_file(data_dir() / file, bytes);
    std::vector<std::string> wrapper;
    if (folder != Folder::Writable) {
        const char* program = folder == Folder::Full ? "full_disk_exec" : "read_only_exec";
        wrapper = {(fs::path(POCKETGLASS_TESTING_BIN_DIR) / program).string(), data_dir().string()};
    }
    start(wrapper);
    // Either the window comes, or the wrapper ends first, with 77 when it cannot make the folder.
    if (auto shown = program->wait_for("the window", [](const json&) { return true; }); !shown) {
        auto ended = program->wait_exit(std::chrono::seconds(30));
        if (ended && ended->describe() == "exit status: 77")
            GTEST_SKIP() << "this machine cannot make such a folder";
        FAIL() << shown.message();
    }

    // Each failed save is told in the status line, with the system's reason.
    const std::map<std::string, std::string> not_saved = {
        {"learned-profiles.json", "Could not save the settings that worked on this phone: "},
        {"remembered-phones.json", "Could not save your remembered phones: "},
        {"prefs.json", "Could not save your settings: "},
    };
    const std::string reason =
        folder == Folder::Full ? "No space left on device." : "Read-only file system.";
    auto told = [&](const std::string& file) {
        if (folder == Folder::Writable) {
            EXPECT_FALSE(shows(program->probe(), "Could not save")) << file;
            return;
        }
        const std::string text = not_saved.at(file) + reason;
        ASSERT_TRUE(
            program->wait_for(text, [&](const json& p) { return shows(p, text, "status"); }));
    };
    ASSERT_NO_FATAL_FAILURE(save_every_store(*program, told));

    // Saving the same store again fails the same way: that is not told again, neither in the
    // status line nor in the session log.
    ASSERT_TRUE(program->click("nav-mirror"));
    ASSERT_TRUE(program->click("stop"));
    ASSERT_TRUE(program->click("start"));
    ASSERT_TRUE(program->wait_for("the second session, nothing more said", [](const json& p) {
        return texts_of(p, "status") == std::vector<std::string>{"Session started."};
    }));
    ASSERT_TRUE(program->click("nav-game"));  // a choice the remembered phones do not hold yet
    ASSERT_TRUE(program->click("sw-autostart"));
    ASSERT_TRUE(program->click("log-toggle"));
    const std::string learned = not_saved.at("learned-profiles.json") + reason;
    const std::size_t logged = folder == Folder::Writable ? 0 : 1;
    ASSERT_TRUE(program->wait_for("the log", [&](const json& p) {
        auto lines = texts_of(p, "log-scroll");
        return shows(p, "Attempt 1/", "log-scroll") &&
               static_cast<std::size_t>(std::ranges::count(lines, learned)) == logged;
    }));
    EXPECT_EQ(texts_of(program->probe(), "status"), std::vector<std::string>{"Session started."});

    ASSERT_NO_FATAL_FAILURE(quit(*program));
    program.reset();
    fs::permissions(data_dir(), fs::perms::owner_all, fs::perm_options::add);
    for (const auto& [file, bytes] : stores) {
        if (folder == Folder::Writable)
            EXPECT_NE(test_support::read_file(data_dir() / file), bytes) << file;
        else EXPECT_EQ(test_support::read_file(data_dir() / file), bytes) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(WholeApp, DataFolder,
                         ::testing::Values(Folder::Writable, Folder::Full, Folder::ReadOnly),
                         DataFolder::name);

// Damaged stores are replaced by the steps that save them, as before, but each is first kept as
// "<name>.broken": where it went is in the session log (the phone stores) or on standard error
// (the preferences, which come before any window).
TEST_F(WholeApp, DamagedStoresAreKeptAsideWhenTheyAreReplaced) {
    add_phone(tools, "R58M1234");
    const std::pair<std::string, std::string> stores[] = {
        {"prefs.json", R"({"menu_bar":true,"auto_connect":false)"},
        {"remembered-phones.json",
         "{\n  \"wifi\": [\n    {\n      \"address\": \"192.168.1.40:5555\",\n      \"name\": "
         "\"Pixel 7\"\n"
         "    }\n  ],\n  \"auto_start\": {\n    \"192.168.1.40:5555\": \"gam"},
        {"learned-profiles.json", "\x89PNG\r\n\x1a\n not a store"},
    };
    fs::create_directories(data_dir());
    for (const auto& [file, bytes] : stores) test_support::write_file(data_dir() / file, bytes);
    start();

    ASSERT_NO_FATAL_FAILURE(save_every_store(*program));
    ASSERT_TRUE(program->click("nav-mirror"));
    ASSERT_TRUE(program->click("log-toggle"));
    auto kept = [&](const std::string& file) {
        return fmt::format("Kept the damaged {} as {}.broken.", file, (data_dir() / file).string());
    };
    ASSERT_TRUE(program->wait_for("both phone stores kept aside, in the log", [&](const json& p) {
        auto lines = texts_of(p, "log-scroll");
        return std::ranges::count(lines, kept("learned-profiles.json")) == 1 &&
               std::ranges::count(lines, kept("remembered-phones.json")) == 1;
    }));
    ASSERT_NO_FATAL_FAILURE(quit(*program));
    EXPECT_NE(program->errors().find("pocketglass: " + kept("prefs.json") + "\n"),
              std::string::npos)
        << program->errors();
    for (const auto& [file, bytes] : stores) {
        EXPECT_EQ(test_support::read_file(data_dir() / (file + ".broken")), bytes) << file;
        EXPECT_NE(test_support::read_file(data_dir() / file), bytes) << file;
    }
    EXPECT_EQ(test_support::read_file(data_dir() / "prefs.json"),
              R"({"menu_bar":false,"auto_connect":true})");
}

// A learned-profiles.json far beyond any real one (here 300,000 profiles, 36 MB) is not read:
// it is kept aside whole, and neither the Start nor the quit that follows waits on it.
TEST_F(WholeApp, AHugeProfileStoreHoldsUpNeitherStartNorQuit) {
    add_phone(tools, "R58M1234");
    std::string huge = "{\n  \"profiles\": {";
    for (int i = 0; i < 300'000; ++i)
        huge += fmt::format(
            "{}\n    \"R5CT{:07}\\u001fmirror\": {{\n      \"maxSize\": 1920,\n"
            "      \"maxFps\": 60,\n      \"codec\": \"h265\",\n      \"audio\": true\n    }}",
            i > 0 ? "," : "", i);
    huge += "\n  }\n}";
    fs::create_directories(data_dir());
    test_support::write_file(data_dir() / "learned-profiles.json", huge);
    start();

    ASSERT_TRUE(program->click("start"));
    ASSERT_TRUE(program->wait_for("the session",
                                  [](const json& p) { return shows(p, "Session started."); }));
    ASSERT_NO_FATAL_FAILURE(quit(*program));
    EXPECT_TRUE(test_support::read_file(data_dir() / "learned-profiles.json.broken") == huge);
    EXPECT_NE(
        test_support::read_file(data_dir() / "learned-profiles.json").find("R58M1234\\u001fmirror"),
        std::string::npos);
}

// A phone behind Debian's adb that never stops answering its battery query: the program reads
// the battery in the background (for the menu-bar item) and stays small, for every such read
// ends at the runner's bound and the adb it started ends with it. The phone tells each read from
// its start to the adb server's close of it, which comes once that adb has gone.
TEST_F(WholeApp, APhoneThatNeverStopsAnsweringCannotFillTheMemory) {
    test_support::write_file(scratch / "phones.json",
                             R"({"phones": [{"name": "chatty", "endless": ["dumpsys battery"]}]})");
    adb.emplace();
    phones.emplace(std::vector<std::string>{"--config", (scratch / "phones.json").string()}, 1);
    const std::string address = phones->addresses.at(0);
    ASSERT_EQ(adb->run({"connect", address}), "connected to " + address);
    start();
    ASSERT_TRUE(program->wait_for("the phone and the tray", [&](const json& p) {
        return has_element(p, "dev-" + address) && p.contains("tray");
    }));
    const int pid = program->probe()["pid"].get<int>();
    const long start_kb = process_info(pid).value().peak_kb;

    // Battery reads come every 5 s while the level is unknown: several must start and end.
    constexpr long bound_kb = 400 * 1024;  // far above the 4 MiB a read may keep
    constexpr std::size_t wanted = 3;
    auto reads = [&](const std::string& closed_by) {
        return std::ranges::count_if(phones->streams(), [&](const auto& entry) {
            return entry.second.service == "shell:dumpsys battery" &&
                   entry.second.closed_by == closed_by;
        });
    };
    std::optional<ProcessInfo> info;
    auto grown = [&] { return info->peak_kb - start_kb; };
    wait_until(
        [&] {
            info = process_info(pid);
            if (!info || grown() > bound_kb) return true;
            return static_cast<std::size_t>(reads("server")) >= wanted;
        },
        {.limit = std::chrono::seconds(90), .interval = probe_interval});
    ASSERT_TRUE(info) << "the program ended: " << program->errors();
    if (grown() > bound_kb) {
        ::kill(pid, SIGKILL);  // before it takes the machine's memory with it
        FAIL() << "the program grew by " << grown() / 1024 << " MB";
    }
    EXPECT_GE(static_cast<std::size_t>(reads("server")), wanted)
        << "battery reads ended; still open: " << reads("")
        << "; ended by the phone: " << reads("phone");
    EXPECT_LT(process_info(pid).value().peak_kb - start_kb, bound_kb);

    program->key("ctrl+q");
    auto quit = program->wait_exit(std::chrono::seconds(30));
    ASSERT_TRUE(quit);
    EXPECT_TRUE(quit->success()) << quit->describe();
}

// A listing of junk: past the bound it is one failure in the sidebar; under it, the lines of
// bytes no serial has are skipped and the phones among them stay. The window answers throughout.
TEST_F(WholeApp, AListingOfJunkShowsItsPhonesOnly) {
    add_phone(tools, "R58M1234");
    std::mt19937 random(16);
    auto junk = [&](std::size_t bytes) {
        // Lines of control characters and high bytes, each line opening with a control character.
        std::string text;
        std::uniform_int_distribution<int> pick(0, 31 + 128);
        while (text.size() < bytes) {
            text += '\x01';
            for (int n = static_cast<int>(random() % 300); n > 0; --n) {
                int b = pick(random);
                text += b >= 32     ? static_cast<char>(0x80 + b - 32)
                        : b == '\n' ? '\x02'
                                    : static_cast<char>(b);
            }
            text += '\n';
        }
        return text;
    };
    const std::string header = "List of devices attached\n";
    tools.set_adb("devices.out", header + junk((4 << 20) + (64 << 10)));
    start();
    ASSERT_TRUE(program->wait_for("the listing's failure", [](const json& p) {
        return shows(p, "Tools missing") && shows(p, "output too large (more than 4 MiB)");
    }));

    tools.set_adb("devices.out",
                  header + junk(256 << 10) +
                      "R58M1234               device product:p model:Galaxy_S23 device:d\n" +
                      junk(256 << 10) + "R58M5678 unauthorized usb:1-2\n" + junk(256 << 10));
    ASSERT_TRUE(program->click("refresh"));
    ASSERT_TRUE(program->wait_for("the two phones", [](const json& p) {
        return has_element(p, "dev-R58M1234") && has_element(p, "dev-R58M5678");
    }));
    std::vector<std::string> rows;
    const json probe = program->probe();  // held: a range over a temporary's member dangles
    for (const auto& [id, element] : probe["elements"].items())
        if (id.starts_with("dev-")) rows.push_back(id);
    EXPECT_EQ(rows, (std::vector<std::string>{"dev-R58M1234", "dev-R58M5678"}));

    program->key("ctrl+q");
    auto ended = program->wait_exit(std::chrono::seconds(30));
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->success()) << ended->describe();
}
