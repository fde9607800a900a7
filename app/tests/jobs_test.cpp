// The background jobs against the fake adb and small tool scripts: Doctor checks, reconnects,
// Wi-Fi outcomes and their texts.
#include "jobs.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "../../core/tests/test_support.hpp"

namespace {

using test_support::write_file;
namespace fs = std::filesystem;

// Each case writes a scrcpy script into a fresh folder that is the whole PATH, so the check finds
// that script there. The version is the first line of the output with its line ending cut: "scrcpy
// 4.1 <x>\r\n…" gives "scrcpy 4.1 <x>". Empty output, or a failing exit with text only on stderr,
// gives no version, while the path and source are still filled in.
TEST(Jobs, CheckToolTakesTheFirstLineOfTheVersionOutput) {
    struct Case {
        const char* script;
        std::optional<std::string> version;
    };
    const Case cases[] = {
        {"printf 'scrcpy 4.1 <x>\\r\\nlibavcodec 60\\n'", "scrcpy 4.1 <x>"},
        {"printf 'only line'", "only line"},
        {"true", std::nullopt},
        {"echo broken >&2; exit 3", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        test_support::TempDir bin;
        write_file(bin / "scrcpy", std::string("#!/bin/sh\n") + c.script + "\n", true);
        test_support::ScopedEnv path("PATH", bin.path().string());
        // A fresh home per case: the discovery test below shows that a tool copied into the data
        // directory's runtime folder is found before the one on PATH.
        test_support::IsolatedHome home;
        auto check = check_tool(Tool::Scrcpy, "--version");
        EXPECT_EQ(check.path, (bin / "scrcpy").string());
        EXPECT_EQ(check.source, ToolSource::Path);
        EXPECT_EQ(check.version, c.version);
    }
}

// PATH holds only scrcpy. The adb check stays a default ToolCheck, yet the report is still
// produced with scrcpy's version.
TEST(Jobs, DoctorWithAdbMissingStillChecksScrcpy) {
    test_support::IsolatedHome home;
    test_support::TempDir bin;
    write_file(bin / "scrcpy", "#!/bin/sh\necho 'scrcpy 4.1'\n", true);
    test_support::ScopedEnv path("PATH", bin.path().string());
    auto report = jobs::doctor();
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->adb, ToolCheck{});
    EXPECT_EQ(report->scrcpy.version, "scrcpy 4.1");
    // The devices text leaves out the "Open Doctor for help." that other adb-missing errors carry.
    EXPECT_EQ(report->devices, (decltype(report->devices)("adb was not found.")))
        << "the Doctor does not send the user to itself";
}

TEST(Jobs, ReconnectKeepsTheAddressesThatConnectedInOrder) {
    test_support::FakeTools tools;
    write_file(tools.adb_dir() / "connect",
               "10.0.0.1:5555\tok\n10.0.0.2:5555\trefused\n10.0.0.3:5555\tok\n");
    auto connected = jobs::reconnect({"10.0.0.1:5555", "10.0.0.2:5555", "10.0.0.3:5555"});
    EXPECT_EQ(*connected, (std::vector<std::string>{"10.0.0.1:5555", "10.0.0.3:5555"}));
}

TEST(Jobs, WifiOutcomesAndTheirTexts) {
    test_support::FakeTools tools;
    write_file(tools.adb_dir() / "connect",
               "10.0.0.1:5555\tok\nnowhere.lan\tresolve\n192.168.1.57:5555\tfailed\n");
    // This fixes adb's raw output for exactly this connect command, so the error text can be
    // checked as adb writes it.
    tools.set_adb("commands/connect 10.0.0.8:5555", "failed to connect: timed out.\n");
    tools.add_phone("R58M");
    tools.set_shell("R58M", "ip route", "192.168.1.0/24 dev wlan0 src 192.168.1.57\n");
    // PATH points at a folder that does not exist, so no adb is found. The variable is restored
    // only when the lambda returns, after the job has run.
    const auto without_adb = [](auto job) {
        test_support::ScopedEnv path("PATH", "/nonexistent");
        return job();
    };
    const std::string unresolved =
        "failed to resolve host: 'nowhere.lan': Name or service not known.";
    struct Case {
        const char* name;
        tasks::Outcome<WifiOutcome> outcome;
        tasks::Outcome<WifiOutcome> expected;
    };
    // Every job runs while this array is built, in the order written; the loop below only compares
    // results. The hint added to a failure depends on how the job was reached. connect_address
    // adds the QR or pairing-code hint when its flag is true and the platform-tools 30 note when
    // it is false. connect_discovered adds its own pairing hint, and connect_remembered adds none.
    // A name that does not resolve gets no hint either way. An address without a port gains
    // ":5555" and surrounding spaces are dropped. adb's own closing "." is not doubled. A paired
    // mDNS service name yields no RememberWifi.
    const Case cases[] = {
        {"address", jobs::connect_address(" 10.0.0.1 ", true),
         WifiOutcome{"Connected to 10.0.0.1:5555.", RememberWifi{"10.0.0.1:5555"}}},
        {"invalid address", jobs::connect_address("phone_name:5555", true),
         std::unexpected("invalid address. On Android 11 and newer, pair the phone first with "
                         "the QR code or pairing code above.")},
        {"refused, with an adb that cannot pair", jobs::connect_address("10.0.0.7:5555", false),
         std::unexpected("failed to connect to '10.0.0.7:5555': Connection refused. On Android "
                         "11 and newer, pair the phone first: that needs adb from Android "
                         "platform-tools 30 or newer.")},
        {"a name that does not resolve", jobs::connect_address("nowhere.lan", true),
         std::unexpected(unresolved)},
        {"a name that does not resolve, with an adb that cannot pair",
         jobs::connect_address("nowhere.lan", false), std::unexpected(unresolved)},
        {"no adb", without_adb([] { return jobs::connect_address("10.0.0.1", true); }),
         std::unexpected("adb was not found. Open Doctor for help.")},
        {"discovered, no adb", without_adb([] { return jobs::connect_discovered("10.0.0.1"); }),
         std::unexpected("adb was not found. Open Doctor for help.")},
        {"adb's text ends a sentence", jobs::connect_address("10.0.0.8:5555", true),
         std::unexpected("failed to connect: timed out. On Android 11 and newer, pair the phone "
                         "first with the QR code or pairing code above.")},
        {"discovered, refused", jobs::connect_discovered("10.0.0.7:4000"),
         std::unexpected("failed to connect to '10.0.0.7:4000': Connection refused. If this "
                         "phone hasn't been paired with this computer yet, pair it above first.")},
        {"remembered keeps its name", jobs::connect_remembered("10.0.0.1:5555", "Tab"),
         WifiOutcome{"Connected to 10.0.0.1:5555.", RememberWifi{"10.0.0.1:5555", "Tab"}}},
        {"remembered, refused", jobs::connect_remembered("10.0.0.7:5555", "Tab"),
         std::unexpected("failed to connect to '10.0.0.7:5555': Connection refused.")},
        {"moved to Wi-Fi, not connected", jobs::move_to_wifi("R58M", "Pixel"),
         std::unexpected("failed to connect to 192.168.1.57:5555.")},
        {"disconnect of an unknown address", jobs::disconnect("10.9.9.9:5555"),
         std::unexpected("error: no such device '10.9.9.9:5555'.")},
        {"paired at an address", paired_outcome("10.0.0.1:5555"),
         WifiOutcome{"Paired and connected (10.0.0.1:5555). Next time it connects with one click.",
                     RememberWifi{"10.0.0.1:5555"}}},
        {"paired as a service", paired_outcome("adb-X1-abc._adb-tls-connect._tcp"),
         WifiOutcome{"Paired and connected (adb-X1-abc._adb-tls-connect._tcp). Next time it "
                     "connects with one click."}},
        {"pairing error", paired_outcome(std::unexpected(PairError::Cancelled{})),
         std::unexpected("Pairing cancelled.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.outcome, c.expected);
    }
}

// A launch's failure reads as a sentence: one attempt as one, an engine too old as such, without
// an attempt.
TEST(Jobs, LaunchFailuresAreSentences) {
    struct Case {
        const char* knob;
        const char* value;
        std::string expected;
    };
    // The knob and value tell the fake scrcpy how to behave: reporting an old version yields the
    // too-old sentence, and exiting at once yields the closed-right-away sentence.
    const Case cases[] = {
        {"version", "1.25",
         "scrcpy 1.25 is too old: Pocketglass needs 4.0 or newer. Open Doctor for help."},
        {"mode", "exit", "scrcpy closed right away. Open Doctor to check the phone and tools."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knob);
        test_support::FakeTools tools;
        tools.add_phone("R5CT1");
        tools.set_scrcpy(c.knob, c.value);
        Log log;
        // Each case gets its own log and session lock, so no session from an earlier case is held.
        SessionLock sessions(log);
        const LaunchConfig config{.serial = "R5CT1", .max_size = 1280, .max_fps = 30};
        EXPECT_EQ(jobs::launch(config, sessions),
                  tasks::Outcome<LaunchResult>(std::unexpected(c.expected)));
    }
}

// Discovery with an adb older than platform-tools 30 names that adb, and asks it no more.
TEST(Jobs, DiscoveryTellsWhichAdbCannotLookAndDoesNotAskItAgain) {
    test_support::FakeTools tools;
    // One mDNS service as "name<TAB>type<TAB>address".
    write_file(tools.adb_dir() / "mdns", "adb-R58M-x\t_adb-tls-connect._tcp\t10.0.0.2:41000\n");
    const MdnsService service{"adb-R58M-x", "10.0.0.2:41000", true};
    const auto mdns_calls = [&] {
        return std::ranges::count(tools.adb_calls(), std::vector<std::string>{"mdns", "services"});
    };
    // With the fake's default version, discovery lists the service after one "mdns services" call.
    EXPECT_EQ(jobs::discover(std::nullopt), (Discovery{.services = {service}}));

    // An adb reporting version 29 cannot pair. Discovery then returns that adb's stamp instead of
    // services; the count of 2 shows it was still asked this once.
    write_file(tools.adb_dir() / "version", "29.0.6-debian");
    const auto adb = paths::stamp(Tool::Adb);
    ASSERT_TRUE(adb);
    EXPECT_EQ(jobs::discover(std::nullopt), (Discovery{.adb_without_pairing = adb}));
    EXPECT_EQ(mdns_calls(), 2);
    // Passing back the stamp of the adb that could not look skips asking it, so the count stays at
    // 2.
    EXPECT_EQ(jobs::discover(adb), (Discovery{.adb_without_pairing = adb}));
    EXPECT_EQ(mdns_calls(), 2) << "the same adb is not asked again";

    // Another adb, found before the first: asked.
    write_file(tools.adb_dir() / "version", "35.0.2");
    // A second adb in the data directory's runtime folder is found before the PATH one. Its stamp
    // differs from the one passed in, so it is asked, and the new version lets it list the
    // service.
    fs::create_directories(*paths::data_dir() / "runtime");
    fs::copy_file(test_support::fake_bin_dir() / "adb", *paths::data_dir() / "runtime/adb");
    EXPECT_EQ(jobs::discover(adb), (Discovery{.services = {service}}));
    EXPECT_EQ(mdns_calls(), 3);
}

TEST(Jobs, QrPairingWithTheCancelFlagRaisedEndsCancelled) {
    test_support::FakeTools tools;
    // The flag is raised before the job starts, so the pairing ends as cancelled at once.
    std::atomic<bool> cancel{true};
    EXPECT_EQ(jobs::pair_qr(QrSession::create(), cancel),
              tasks::Outcome<WifiOutcome>(std::unexpected("Pairing cancelled.")));
}

}  // namespace
