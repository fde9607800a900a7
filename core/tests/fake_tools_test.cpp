// The fake adb and scrcpy under testing/fake-bin print what the real programs print, so that
// every other test sees what users' machines show.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "process.hpp"
#include "test_support.hpp"

using namespace test_support;
using namespace std::chrono_literals;
using Outcome = std::expected<std::string, std::string>;

namespace {

// Runs one fake from fake_bin_dir with a 30-second bound. The tables below put what a failing run
// prints on the error side of Outcome.
Outcome run(const std::string& tool, std::vector<std::string> args) {
    return process::output_text({.program = fake_bin_dir() / tool, .args = std::move(args)}, 30s);
}

// The first line of the fake scrcpy's output in every run; the --version case compares only this
// prefix.
const std::string banner = "scrcpy 4.1 <https://github.com/Genymobile/scrcpy>";

}  // namespace

// Steps run in order against one fake adb, as a user's session of commands would.
TEST(FakeTools, AdbAnswersLikeTheRealOne) {
    FakeTools fakes;
    // One USB phone, added before any network phone and so expected with transport_id 1.
    fakes.add_phone("R58M123", "device", "product:p model:Galaxy_S21 device:d");
    // Each connect row gives an address, an outcome and, for a successful one, the listing fields.
    // An address absent from the table is expected to get connection refused, and one given
    // without a port gets :5555 added.
    fakes.set_adb("connect",
                  "10.0.0.2:5555\tok\tproduct:q model:Pixel_7 device:e\n"
                  "10.0.0.3\tauth\nphone.lan:5555\tresolve\n10.0.0.4:5555\tfailed\n");
    // Pair rows are address and code; any other code is expected to fail with the wrong-password
    // text.
    fakes.set_adb("pair", "10.0.0.2:37000\t123456\n");
    fakes.set_adb("mdns", "adb-R58M-x\t_adb-tls-connect._tcp\t10.0.0.2:41000\n");
    struct Step {
        std::vector<std::string> args;
        Outcome expected;
    };
    // Order matters: the listings depend on the connects before them, and the second disconnect
    // depends on the first. The unauthorized address stays listed after its failed authentication,
    // the refused and failed ones do not, and transport ids follow the order of addition. A shell
    // without -s fails because more than one device is attached.
    const Step steps[] = {
        {{"connect", "10.0.0.2"}, "connected to 10.0.0.2:5555"},
        {{"connect", "10.0.0.2:5555"}, "already connected to 10.0.0.2:5555"},
        {{"connect", "10.0.0.3:5555"}, "failed to authenticate to 10.0.0.3:5555"},
        {{"connect", "10.0.0.9:5555"}, "failed to connect to '10.0.0.9:5555': Connection refused"},
        {{"connect", "10.0.0.4:5555"}, "failed to connect to 10.0.0.4:5555"},
        {{"connect", "phone.lan"},
         "failed to resolve host: 'phone.lan': Name or service not known"},
        {{"devices", "-l"},
         "List of devices attached\n"
         "R58M123                device product:p model:Galaxy_S21 device:d transport_id:1\n"
         "10.0.0.2:5555          device product:q model:Pixel_7 device:e transport_id:2\n"
         "10.0.0.3:5555          unauthorized transport_id:3"},
        {{"devices"},
         "List of devices "
         "attached\nR58M123\tdevice\n10.0.0.2:5555\tdevice\n10.0.0.3:5555\tunauthorized"},
        {{"-s", "10.0.0.2:5555", "shell", "getprop", "ro.missing"}, ""},
        {{"-s", "10.0.0.3:5555", "shell", "wm", "size"},
         std::unexpected(
             "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\n"
             "Try 'adb kill-server' if that seems wrong.\n"
             "Otherwise check for a confirmation dialog on your device.")},
        {{"-s", "R58M123", "shell", "wm", "size"}, "Physical size: 1080x2400"},
        {{"-s", "R58M123", "shell", "frobnicate"},
         std::unexpected("/system/bin/sh: frobnicate: inaccessible or not found")},
        {{"-s", "R58M123", "tcpip", "5555"}, "restarting in TCP mode port: 5555"},
        {{"shell", "wm", "size"}, std::unexpected("error: more than one device/emulator")},
        {{"disconnect", "10.0.0.2:5555"}, "disconnected 10.0.0.2:5555"},
        {{"disconnect", "10.0.0.2:5555"}, std::unexpected("error: no such device '10.0.0.2:5555'")},
        {{"pair", "10.0.0.2:37000", "123456"},
         "Successfully paired to 10.0.0.2:37000 [guid=adb-FAKE0001-a1b2c3]"},
        {{"pair", "10.0.0.2:37000", "000000"},
         std::unexpected("Failed: Wrong password or connection was dropped.")},
        {{"mdns", "services"},
         "List of discovered mdns services\nadb-R58M-x\t_adb-tls-connect._tcp\t10.0.0.2:41000"},
        {{"reboot"}, std::unexpected("adb: unknown command reboot")},
    };
    // Each step's label is its first argument, enough to tell the steps apart in a failure.
    for (const auto& [args, expected] : steps) EXPECT_EQ(run("adb", args), expected) << args[0];

    // Setting this older version turns pair into an unknown command, as the next check expects.
    fakes.set_adb("version", "29.0.6-debian");
    EXPECT_EQ(run("adb", {"pair", "10.0.0.2:37000", "123456"}),
              Outcome(std::unexpected("adb: unknown command pair")));
    // 58 characters cover the first two lines: 36 for the bridge version line and 22 for the
    // version line, each with its newline.
    EXPECT_EQ(run("adb", {"version"})->substr(0, 58),
              "Android Debug Bridge version 1.0.41\nVersion 29.0.6-debian\n");
}

// With the server marker gone, the first call must announce starting a daemon on the port given by
// -P, and a later call must not. A command override sets the output of one exact command line, and
// its .exit file sets the status.
TEST(FakeTools, AdbStartsItsServerOnceAndTakesOverrides) {
    FakeTools fakes;
    // Removing this file makes the fake behave as if no daemon were running.
    std::filesystem::remove(fakes.adb_dir() / "server");
    fakes.set_adb("commands/-s X shell echo", "hello\n");
    // Exit status 3 makes the run fail, so the override's text comes back on the error side at the
    // echo check.
    fakes.set_adb("commands/-s X shell echo.exit", "3");
    auto child = process::Child::spawn(
        {.program = fake_bin_dir() / "adb", .args = {"-P", "15123", "devices"}});
    ASSERT_TRUE(child);
    // Both pipes are taken before reading so that each can be read to its end.
    auto err = child->take_stderr(), out = child->take_stdout();
    EXPECT_EQ(read_fd(err.get()),
              "* daemon not running; starting now at tcp:15123\n* daemon started successfully\n");
    EXPECT_EQ(read_fd(out.get()), "List of devices attached\n\n");
    EXPECT_EQ(describe_exit(*child), "exit status: 0");
    EXPECT_EQ(run("adb", {"devices"}), Outcome("List of devices attached"));  // no second start
    EXPECT_EQ(run("adb", {"-s", "X", "shell", "echo"}), Outcome(std::unexpected("hello")));
    // Three calls: the spawned devices, the second devices and the shell echo.
    EXPECT_EQ(fakes.adb_calls().size(), 3u);
}

// Each case starts with fresh fakes, so a version or rejection set by one case never reaches the
// next.
TEST(FakeTools, ScrcpyChecksOptionsLikeTheEngine) {
    struct Case {
        std::string version, reject;
        std::vector<std::string> args;
        Outcome expected;
    };
    // Version 2.3 is expected to reject --keyboard and 3.3 to reject --keep-active. A reject entry
    // carrying a value still names only the option in the error, and an unknown codec is refused
    // with the list of accepted ones.
    const Case cases[] = {
        {"", "", {"--version"}, banner},
        {"", "", {"-s", "X", "--foo"}, std::unexpected("scrcpy: unrecognized option '--foo'")},
        {"2.3",
         "",
         {"--keyboard=uhid"},
         std::unexpected("scrcpy: unrecognized option '--keyboard'")},
        {"3.3",
         "",
         {"--new-display=1920x1080/240", "--keep-active"},
         std::unexpected("scrcpy: unrecognized option '--keep-active'")},
        {"",
         "--max-size",
         {"--max-size=1920"},
         std::unexpected("scrcpy: unrecognized option '--max-size'")},
        {"",
         "--video-codec=h265",
         {"--video-codec=h265"},
         std::unexpected("scrcpy: unrecognized option '--video-codec'")},
        {"",
         "",
         {"--video-codec=vp7"},
         std::unexpected(
             "ERROR: Unsupported video codec: vp7 (expected h264, h265, av1, vp8 or vp9)")},
        {"",
         "",
         {"-s", "X", "--list-encoders"},
         banner +
             "\n[server] INFO: List of video encoders:\n"
             "    --video-codec=h264 --video-encoder=c2.qti.avc.encoder             (hw) [vendor]\n"
             "    --video-codec=h265 --video-encoder=c2.android.hevc.encoder        (sw)\n"
             "[server] INFO: List of audio encoders:\n"
             "    --audio-codec=opus --audio-encoder=c2.android.opus.encoder        (sw)"},
    };
    for (const auto& c : cases) {
        FakeTools fakes;
        if (!c.version.empty()) fakes.set_scrcpy("version", c.version);
        if (!c.reject.empty()) fakes.set_scrcpy("reject", c.reject);
        const auto outcome = run("scrcpy", c.args);
        // --version output carries more after the banner, so only its first banner.size() bytes
        // are compared.
        EXPECT_EQ(c.args[0] == "--version" ? outcome->substr(0, banner.size()) : outcome,
                  c.expected)
            << c.args.back();
        // The fake records its argv, and the first recorded call must match the arguments as they
        // were passed.
        EXPECT_EQ(fakes.scrcpy_calls().at(0).argv, c.args);
    }
}

TEST(FakeTools, ScrcpySessionsEndAsConfigured) {
    struct Case {
        std::string mode, exit_after;
        bool interrupt, end;
        std::string status;
    };
    // Each row gives the mode, the exit-after delay, whether SIGINT is sent, whether the end
    // marker is set, and the expected status. ignore-int survives SIGINT and is then killed, hence
    // SIGKILL. A 0.1 delay or the end marker ends the session with status 2 in either mode.
    const Case cases[] = {
        {"run", "", true, false, "exit status: 0"},
        {"ignore-int", "", true, false, "signal: 9 (SIGKILL)"},
        {"exit", "", false, false, "exit status: 0"},
        {"run", "0.1", false, false, "exit status: 2"},
        {"run", "", false, true, "exit status: 2"},
        {"ignore-int", "", false, true, "exit status: 2"},
    };
    for (const auto& c : cases) {
        FakeTools fakes;
        fakes.set_scrcpy("mode", c.mode);
        if (!c.exit_after.empty()) fakes.set_scrcpy("exit-after", c.exit_after);
        // An empty line and bytes that are not UTF-8 check that the output passes through line by
        // line, unchanged.
        fakes.set_scrcpy("stdout", "first\n\n\xFF\xFEraw\n");
        fakes.set_scrcpy("stderr", "  indented\n");
        auto child =
            process::Child::spawn({.program = fake_bin_dir() / "scrcpy", .args = {"-s", "X"}});
        ASSERT_TRUE(child);
        auto out = child->take_stdout(), err = child->take_stderr();
        // The banner comes first, before the configured stdout.
        EXPECT_EQ(read_line(out.get()), banner);
        EXPECT_EQ(read_line(out.get()), "first");
        EXPECT_EQ(read_line(out.get()), "");
        EXPECT_EQ(read_line(out.get()), "\xFF\xFEraw");
        EXPECT_EQ(read_line(err.get()), "  indented");
        // The end marker is set only after the output was read, so the reads above always find
        // their lines.
        if (c.end) fakes.set_scrcpy("end", "");
        if (c.interrupt) {
            ::kill(child->pid(), SIGINT);
            if (c.mode == "ignore-int") {
                // A session that ignores SIGINT must still be running right after it, before it is
                // killed.
                EXPECT_EQ(child->try_wait().value(), std::nullopt);
                (void)child->kill();
            }
        }
        // The failure names the mode, since several rows share a status.
        EXPECT_EQ(describe_exit(*child), c.status) << c.mode;
    }
}

// An engine that never stops talking: each output repeats its bytes for as long as it is read,
// and the session still ends on SIGINT.
TEST(FakeTools, ScrcpyWritesWithoutEndWhenAsked) {
    FakeTools fakes;
    // The .endless keys make each stream repeat its bytes without stopping.
    fakes.set_scrcpy("stdout.endless", "ab");
    fakes.set_scrcpy("stderr.endless", "c\n");
    auto child = process::Child::spawn({.program = fake_bin_dir() / "scrcpy", .args = {"-s", "X"}});
    ASSERT_TRUE(child);
    auto out = child->take_stdout(), err = child->take_stderr();
    EXPECT_EQ(read_line(out.get()), banner);
    // Each pipe is read to 1 MiB and checked against its own repeating pattern.
    for (auto [fd, pattern] : {std::pair{out.get(), std::string("ab")}, {err.get(), "c\n"}}) {
        const std::string bytes = read_fd(fd, 1 << 20);  // far more than a pipe holds
        // Exactly 1 << 20 = 1,048,576 bytes must arrive, showing the stream did not stop early.
        ASSERT_EQ(bytes.size(), std::size_t{1} << 20) << pattern;
        std::string expected;
        while (expected.size() < bytes.size()) expected += pattern;
        // Both patterns are two bytes and 1 MiB is even, so the read ends on a whole pattern.
        // EXPECT_TRUE keeps a failure from printing a megabyte-long diff.
        EXPECT_TRUE(bytes == expected.substr(0, bytes.size())) << pattern;
    }
    ::kill(child->pid(), SIGINT);
    // SIGINT still ends the session with status 0 while it is writing.
    EXPECT_EQ(describe_exit(*child), "exit status: 0");
}
