// The fake phone under testing/ answers every adb query the application makes, through Debian's
// real adb and a private adb server on a free port.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "adb.hpp"
#include "process.hpp"
#include "real_adb.hpp"
#include "test_support.hpp"
#include "wait.hpp"

using namespace std::chrono_literals;
using namespace test_support;

namespace {

// Pads the serial to 22 columns and adds one space before the rest, the layout the expected
// `devices -l` lines use. An address of 14 characters gets 8 spaces of padding plus the separator.
std::string listing_line(const std::string& serial, const std::string& rest) {
    return fmt::format("{:<22} {}", serial, rest);
}

}  // namespace

// Each connect is expected to succeed once, and a second connect to the same address must report
// it as already connected. After one disconnect, a second one must fail with the no-such-device
// error.
TEST(FakePhone, RealAdbConnectsListsAndDisconnectsPhones) {
    AdbServer adb;
    FakePhones phones({"modern", "old"}, 2);
    // Asserted rather than expected, because the indexing below would read past the vector if
    // fewer addresses came back.
    ASSERT_EQ(phones.addresses.size(), 2u);
    const auto& modern = phones.addresses[0];
    const auto& old = phones.addresses[1];
    for (const auto& address : phones.addresses)
        EXPECT_EQ(adb.run({"connect", address}), "connected to " + address);
    EXPECT_EQ(adb.run({"connect", old}), "already connected to " + old);

    // value_or turns a failed listing into an empty string, so the searches below fail with the
    // listing printed instead of throwing.
    const std::string listing = adb.run({"devices", "-l"}).value_or("");
    // The match ends at transport_id: because the id is handed out by the adb server, not by the
    // phone.
    EXPECT_NE(listing.find(listing_line(
                  modern, "device product:cheetah model:Pixel_7_Pro device:cheetah transport_id:")),
              std::string::npos)
        << listing;
    EXPECT_NE(
        listing.find(listing_line(
            old, "device product:a10dd model:Galaxy_A10__SM_A105F_ device:a10 transport_id:")),
        std::string::npos)
        << listing;

    EXPECT_EQ(adb.run({"disconnect", modern}), "disconnected " + modern);
    EXPECT_EQ(adb.run({"disconnect", modern}),
              std::unexpected(fmt::format("error: no such device '{}'", modern)));
    // The phones are expected to shut down with success once every command above has returned.
    EXPECT_TRUE(phones.stop());
}

TEST(FakePhone, EveryQueryReachesTheRightPhone) {
    AdbServer adb;
    FakePhones phones({"modern", "old"}, 2);
    ASSERT_EQ(phones.addresses.size(), 2u);
    // ASSERT here, since every case in the table needs both phones connected.
    for (const auto& address : phones.addresses) ASSERT_TRUE(adb.run({"connect", address}));

    struct Case {
        std::size_t phone;
        std::vector<std::string> args;
        std::string expected;
    };
    // The cases mix the two phones, so an answer coming from the wrong phone shows up as a
    // mismatch. Unknown properties, routes and commands keep their own empty or error answers.
    const Case cases[] = {
        {0, {"shell", "getprop", "ro.product.model"}, "Pixel 7 Pro"},
        {0, {"shell", "getprop", "ro.product.brand"}, "google"},
        {0, {"shell", "getprop", "ro.build.version.release"}, "14"},
        {0, {"shell", "getprop", "ro.build.version.sdk"}, "34"},
        {1, {"shell", "getprop", "ro.product.model"}, "Galaxy A10 (SM-A105F)"},
        {1, {"shell", "getprop", "ro.build.version.sdk"}, "29"},
        {1, {"shell", "getprop", "no.such.key"}, ""},
        {0, {"shell", "wm", "size"}, "Physical size: 1440x3120\nOverride size: 1080x2340"},
        {1, {"shell", "wm", "size"}, "Physical size: 720 x 1520"},
        {1, {"shell", "dumpsys", "battery"}, "Current Battery Service state:\n  present: false"},
        {0,
         {"shell", "ip", "route"},
         "127.0.0.0/8 dev wlan0 proto kernel scope link src 127.0.0.2"},
        {1, {"shell", "ip", "route"}, ""},
        {0,
         {"shell", "frobnicate", "now"},
         "/system/bin/sh: frobnicate: inaccessible or not found"},
        {0, {"tcpip", "5555"}, "restarting in TCP mode port: 5555"},
    };
    // The failure message names the phone index and the whole command, joined by spaces.
    for (const auto& [phone, args, expected] : cases)
        EXPECT_EQ(adb.on(phones.addresses[phone], args), expected)
            << phone << ": " << fmt::format("{}", fmt::join(args, " "));

    // Only the level line is pinned, with its surrounding newlines so that a longer number would
    // not match. The rest of the battery dump is left free.
    const std::string battery =
        adb.on(phones.addresses[0], {"shell", "dumpsys", "battery"}).value_or("");
    EXPECT_NE(battery.find("\n  level: 85\n"), std::string::npos) << battery;
}

TEST(FakePhone, PersonalityFileSetsBannerAnswersAndPort) {
    TempDir dir;
    const int port = free_port();
    const std::string big(3 << 20, 'x');  // several writes, each waiting for the server's answer
    // The doubled braces are literal braces for fmt. The file gives the tablet a fixed port, the
    // old phone as its base, one overridden property and two shell answers, one of them the large
    // text.
    write_file(dir / "phones.json", fmt::format(R"({{"phones": [{{
        "name": "tablet", "base": "old", "port": {},
        "properties": {{"ro.product.model": "Tab S9+"}},
        "shell": {{"wm size": "Physical size: 1600x2560\n", "cat /big": "{}"}}}}]}})",
                                                port, big));
    AdbServer adb;
    // The trailing argument adds a second phone by name and host. Only its host is checked below,
    // so the port it ends on is left open.
    FakePhones phones({"--config", (dir / "phones.json").string(), "modern@127.0.0.3:0"}, 2);
    ASSERT_EQ(phones.addresses.size(), 2u);
    const auto& tablet = phones.addresses[0];
    EXPECT_EQ(tablet, fmt::format("127.0.0.1:{}", port));
    EXPECT_TRUE(phones.addresses[1].starts_with("127.0.0.3:"));
    for (const auto& address : phones.addresses) ASSERT_TRUE(adb.run({"connect", address}));

    const std::string listing = adb.run({"devices", "-l"}).value_or("");
    // The overridden model shows up with its space and plus sign turned into underscores, while
    // product and device still come from the base phone.
    EXPECT_NE(listing.find(listing_line(tablet, "device product:a10dd model:Tab_S9_ device:a10")),
              std::string::npos)
        << listing;
    // The configured answer ends in a newline and the expected one does not, so the comparison
    // relies on that trailing newline being dropped on the way back.
    EXPECT_EQ(adb.on(tablet, {"shell", "wm", "size"}), "Physical size: 1600x2560");
    // This property is not set in the file, so the answer comes from the old base, as the old
    // phone answered in the previous test.
    EXPECT_EQ(adb.on(tablet, {"shell", "getprop", "ro.build.version.sdk"}), "29");
    // The 3 MiB answer must arrive whole, with no byte lost across the many writes it takes.
    EXPECT_EQ(adb.on(tablet, {"shell", "cat", "/big"}), big);
    EXPECT_EQ(adb.on(phones.addresses[1], {"shell", "getprop", "ro.product.model"}), "Pixel 7 Pro");
}

// A phone that never stops answering, behind Debian's adb: the application's query ends at the
// runner's bound (adb is stopped there, and the server closes the phone's stream), the battery
// level stays unknown, and the phone still answers what it is asked next. The phone's log holds
// each stream from its opening to its close.
TEST(FakePhone, AnEndlessAnswerEndsAtTheOutputBound) {
    TempDir dir;
    // The key has runs of spaces while the queries use single spaces, and the stream log below
    // records the single-spaced form.
    write_file(dir / "phones.json",
               R"({"phones": [{"name": "chatty", "endless": ["dumpsys   battery"]}]})");
    AdbServer adb;
    FakePhones phones({"--config", (dir / "phones.json").string()}, 1);
    ASSERT_EQ(phones.addresses.size(), 1u);
    const auto& chatty = phones.addresses[0];
    ASSERT_TRUE(adb.run({"connect", chatty}));

    // The library's adb lookup finds Debian's adb, which talks to the test's server.
    std::filesystem::create_directories(dir / "bin");
    // A symlink named adb, placed first on PATH, is what the library's lookup resolves.
    std::filesystem::create_symlink("/usr/bin/adb", dir / "bin/adb");
    ScopedEnv path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
    // Points adb at the test's own server instead of the default port.
    ScopedEnv server("ANDROID_ADB_SERVER_PORT", std::to_string(adb.port()));
    // The expected failure names the 4 MiB output bound. battery_level then gets nothing and
    // reports no level.
    EXPECT_EQ(adb::shell(chatty, {"dumpsys", "battery"}),
              (std::expected<std::string, AdbError>(
                  std::unexpected(AdbError::Failed{"output too large (more than 4 MiB)"}))));
    EXPECT_EQ(adb::battery_level(chatty), std::nullopt);
    // The phone still answers a later query after the endless one was cut off.
    EXPECT_EQ(adb::getprop(chatty, "ro.product.model"), "Pixel 7 Pro");

    // Two reads of the battery, each closed by the server once adb was stopped, then the property,
    // closed by the phone once it was written.
    const std::map<int, PhoneStream> expected = {
        {1, {"chatty", "shell:dumpsys battery", "server"}},
        {2, {"chatty", "shell:dumpsys battery", "server"}},
        {3, {"chatty", "shell:getprop ro.product.model", "phone"}},
    };
    // Polled because the phone logs a stream's close only some time after the query returns. The
    // second comparison then prints the difference if the wait timed out.
    EXPECT_TRUE(wait_until([&] { return phones.streams() == expected; }));
    EXPECT_EQ(phones.streams(), expected);
}

TEST(FakePhone, UnauthorizedAndSilentPhonesKeepTheirStates) {
    AdbServer adb;
    FakePhones phones({"unauthorized", "silent"}, 2);
    ASSERT_EQ(phones.addresses.size(), 2u);
    const auto& locked = phones.addresses[0];
    const auto& silent = phones.addresses[1];

    // An unauthorized phone refuses both the connect and a later shell command.
    EXPECT_EQ(adb.run({"connect", locked}), "failed to authenticate to " + locked);
    const auto refused = adb.on(locked, {"shell", "getprop", "ro.product.model"});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("error: device unauthorized.")) << refused.error();

    // adb waits 10 s for a silent phone; its entry is listed offline from the start.
    auto connect = process::Child::spawn(adb.command({"connect", silent}));
    // The connect runs in the background because adb blocks on a silent phone, and the polling
    // below watches the listing meanwhile.
    ASSERT_TRUE(connect);
    std::string listing;
    // The lambda stores each listing it reads. The checks below therefore look at the one that
    // showed the silent phone offline, or at the last poll.
    wait_until(
        [&] {
            listing = adb.run({"devices"}).value_or("");
            return listing.find(silent + "\toffline") != std::string::npos;
        },
        {.interval = 50ms});
    EXPECT_NE(listing.find(locked + "\tunauthorized"), std::string::npos) << listing;
    EXPECT_NE(listing.find(silent + "\toffline"), std::string::npos) << listing;
    // A shell on the offline entry fails at once with the offline error.
    EXPECT_EQ(adb.on(silent, {"shell", "getprop", "ro.product.model"}),
              std::unexpected("error: device offline"));
    (void)connect->kill();
    (void)wait_exit(*connect);
}
