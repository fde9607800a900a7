// Wi-Fi connection: address checks and adb's answers, and the commands run through the fake adb.
#include <gtest/gtest.h>

#include "adb.hpp"
#include "process.hpp"
#include "real_adb.hpp"
#include "test_support.hpp"
#include "wait.hpp"
#include "wireless.hpp"

using namespace test_support;
using namespace std::chrono_literals;
using Calls = std::vector<std::vector<std::string>>;
using Connected = std::expected<std::string, AdbError>;

namespace {

// Wraps adb's own words in AdbError::Failed, the error every failed connect in these tests
// returns, including the invalid-address case where adb is never run.
Connected failed(std::string text) { return std::unexpected(AdbError::Failed{std::move(text)}); }

// normalize_address trims Unicode white space at both ends, keeps the host's case, adds port 5555
// when none is typed and rewrites a typed port without its plus or leading zeros; it refuses an
// empty host or port, a port outside 1 to 65535, a minus sign, a space inside, and a host holding
// an underscore, a second colon, brackets or a non-ASCII letter.
TEST(Wireless, NormalizeAddressAcceptsHostAndPortForms) {
    struct Case {
        std::string input;
        std::optional<std::string> expected;
    };
    // The whole result may be at most 253 bytes: 248 letters plus ":5555" is 253 and passes, while
    // 248 plus ":55555", or 249 letters that get ":5555" added, make 254 and are refused.
    const Case cases[] = {
        {"phone.local", "phone.local:5555"},
        {"  192.168.1.42:+0080 \t", "192.168.1.42:80"},
        {"host:65535", "host:65535"},
        {"host:+1", "host:1"},
        {"host:007", "host:7"},
        {"HOST", "HOST:5555"},
        {"\u00a0my-phone.lan:37123\u3000", "my-phone.lan:37123"},
        {std::string(248, 'a') + ":5555", std::string(248, 'a') + ":5555"},  // 253 bytes
        {"", std::nullopt},
        {"   ", std::nullopt},
        {std::string(248, 'a') + ":55555", std::nullopt},  // 254 bytes
        // Typed within the bound, but 254 bytes with the port it gets: a remembered address
        // that long would be dropped when read back.
        {std::string(249, 'a'), std::nullopt},
        {std::string(248, 'a'), std::string(248, 'a') + ":5555"},
        {"host:", std::nullopt},
        {":5555", std::nullopt},
        {"host:0", std::nullopt},
        {"host:65536", std::nullopt},
        {"host:-1", std::nullopt},
        {"host:+", std::nullopt},
        {"host: 5", std::nullopt},
        {"host_name:5555", std::nullopt},
        {"a:b:5555", std::nullopt},
        {"[::1]:5555", std::nullopt},
        {"t\u00e9l\u00e9phone:5555", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wireless::normalize_address(c.input), c.expected) << '"' << c.input << '"';
}

// connect_succeeded needs the answer to open with "connected to" or "already connected to" in any
// case; an answer that goes on to report trouble, on a second line or after a semicolon, and an
// empty answer count as failure.
TEST(Wireless, ConnectSucceededReadsTheTextIgnoringCase) {
    struct Case {
        std::string output;
        bool expected;
    };
    const Case cases[] = {
        {"connected to 10.0.0.2:5555", true},
        {"already connected to 10.0.0.2:5555", true},
        {"Connected to 10.0.0.2:5555", true},
        {"Connected to 10.0.0.2:5555\nbut then it failed", false},
        {"failed to connect to '10.0.0.2:5555': Connection refused", false},
        {"failed to connect to 10.0.0.2:5555", false},
        {"failed to authenticate to 10.0.0.2:5555", false},
        {"failed to resolve host: 'nowhere': Name or service not known", false},
        {"connected to x; unable to keep it", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wireless::connect_succeeded(c.output), c.expected) << c.output;
}

// parse_ip_route takes the address after a whole-word src on a line whose device is wlan0, wlan1
// or the like, and otherwise the first src with a value anywhere in the output; a src with nothing
// after it is skipped, xwlan0 is not taken as Wi-Fi, and the value is returned without checking
// that it is an address.
TEST(Wireless, ParseIpRouteTakesTheWifiRoutesSrcElseTheFirst) {
    struct Case {
        std::string output;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"192.168.1.0/24 dev wlan0 proto kernel scope link src 192.168.1.42", "192.168.1.42"},
        {"10.0.0.0/8 dev wlan0 src\r\n10.0.0.0/8 dev wlan0  src\t10.0.0.7 metric 1\n", "10.0.0.7"},
        {"1.2.3.0/24 dev wlan0 src 1.2.3.4\n5.6.7.0/24 dev rmnet src 5.6.7.8", "1.2.3.4"},
        // Mobile data lists its route first; the computer reaches the phone over Wi-Fi.
        {"10.141.7.0/27 dev rmnet_data1 proto kernel scope link src 10.141.7.9\n"
         "192.168.1.0/24 dev wlan0 proto kernel scope link src 192.168.1.42\n",
         "192.168.1.42"},
        {"10.141.7.0/27 dev rmnet_data1 src 10.141.7.9\n192.168.50.0/24 dev wlan1 src 192.168.50.3",
         "192.168.50.3"},
        {"src 10.141.7.9 dev rmnet0\nsrc 192.168.1.42 dev wlan0", "192.168.1.42"},
        // No Wi-Fi route with an address: the first src, as before.
        {"10.141.7.0/27 dev rmnet0 src 10.141.7.9\n192.168.1.0/24 dev wlan0 src\n", "10.141.7.9"},
        {"10.141.7.0/27 dev rmnet0 src 10.141.7.9\n172.16.0.0/16 dev eth0 src 172.16.0.2",
         "10.141.7.9"},
        {"10.0.0.0/8 dev xwlan0 src 10.0.0.1\n10.1.0.0/16 dev rmnet0 src 10.1.0.2", "10.0.0.1"},
        {"1.2.3.0/24 dev wlan0 srcx 1.2.3.4", std::nullopt},
        {"src not-an-address", "not-an-address"},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wireless::parse_ip_route(c.output), c.expected) << c.output;
}

// A connect lists adb's phones first, and again after a failure: an offline entry that only the
// failed connect added is taken back (adb says "already connected" to it from then on), so that
// a wrong address leaves no phone behind. What was listed before, and an unauthorized entry that
// waits for the user's Allow, stay.
TEST(Wireless, ConnectReportsAdbsOwnWordsAndLeavesNoPhoneBehind) {
    // Each adb call is logged as its argument list, so the expected calls are built from these two
    // shapes.
    const std::vector<std::string> devices{"devices", "-l"};
    const auto connect = [](const char* address) {
        return std::vector<std::string>{"connect", address};
    };
    // offline_before puts the address in the fake's list as offline before the connect;
    // listed_after holds the serials adb lists once the connect is over.
    struct Case {
        std::string typed;
        Connected expected;
        Calls calls;
        std::vector<std::string> listed_after;
        std::optional<std::string> offline_before;
    };
    const Case cases[] = {
        {" 10.0.0.2 ", "10.0.0.2:5555", {devices, connect("10.0.0.2:5555")}, {"10.0.0.2:5555"}},
        {"10.0.0.3:05555", "10.0.0.3:5555", {devices, connect("10.0.0.3:5555")}, {}},
        {"10.0.0.4:5555",
         failed("failed to connect to '10.0.0.4:5555': Connection refused"),
         {devices, connect("10.0.0.4:5555"), devices},
         {}},
        {"10.0.0.5:5555",
         failed("failed to connect to 10.0.0.5:5555"),
         {devices, connect("10.0.0.5:5555"), devices},
         {}},
        {"10.0.0.6:5555",
         failed("failed to connect to 10.0.0.6:5555"),
         {devices, connect("10.0.0.6:5555"), devices, {"disconnect", "10.0.0.6:5555"}},
         {}},
        {"10.0.0.6:5555",
         failed("failed to connect to 10.0.0.6:5555"),
         {devices, connect("10.0.0.6:5555")},
         {"10.0.0.6:5555"},
         "10.0.0.6:5555"},
        {"10.0.0.7:5555",
         failed("failed to authenticate to 10.0.0.7:5555"),
         {devices, connect("10.0.0.7:5555"), devices},
         {"10.0.0.7:5555"}},
        {"nowhere.lan",
         failed("failed to resolve host: 'nowhere.lan': Name or service not known"),
         {devices, connect("nowhere.lan:5555"), devices},
         {}},
        {"10.0.0.8:5555",
         failed("connected to 10.0.0.8:5555\nunable to keep the connection"),
         {devices, connect("10.0.0.8:5555"), devices},
         {}},
        {"host_name:5555", failed("invalid address"), {}, {}},
        {"", failed("invalid address"), {}, {}},
    };
    for (const auto& c : cases) {
        FakeTools fakes;
        // A tab-separated table tells the fake how to answer each address; as the cases show, ok
        // lists the phone, already succeeds without listing it, offline leaves an offline entry
        // and auth leaves one that stays, while refused, failed and resolve fail and list nothing.
        fakes.set_adb("connect",
                      "10.0.0.2\tok\n10.0.0.3:5555\talready\n10.0.0.4:5555\trefused\n"
                      "10.0.0.5:5555\tfailed\n10.0.0.6:5555\toffline\n10.0.0.7:5555\tauth\n"
                      "nowhere.lan\tresolve\n");
        // A command key gives the fake the exact text to print for that one connect, here a
        // success line followed by a complaint.
        fakes.set_adb("commands/connect 10.0.0.8:5555",
                      "connected to 10.0.0.8:5555\nunable to keep the connection\n");
        if (c.offline_before) fakes.add_phone(*c.offline_before, "offline");
        EXPECT_EQ(wireless::connect(c.typed), c.expected) << c.typed;
        EXPECT_EQ(fakes.adb_calls(), c.calls) << c.typed;
        std::vector<std::string> listed;
        // A listing that fails is read as no phones, so it can match only the cases that expect
        // none.
        for (const auto& phone : adb::list_devices().value_or(std::vector<DeviceInfo>{}))
            listed.push_back(phone.serial);
        EXPECT_EQ(listed, c.listed_after) << c.typed;
    }
}

// Debian's adb keeps the target of a connect whose phone never speaks as an offline entry; the
// connect takes it back. An unauthorized entry, and an offline one listed before, stay.
TEST(Wireless, AFailedConnectThroughTheRealAdbLeavesNoOfflinePhone) {
    AdbServer adb;
    FakePhones phones({"silent", "silent", "unauthorized"}, 3);
    // The size is checked before the three references below index into the addresses.
    ASSERT_EQ(phones.addresses.size(), 3u);
    const auto& earlier = phones.addresses[0];
    const auto& silent = phones.addresses[1];
    const auto& locked = phones.addresses[2];
    // A failed adb devices reads as empty text, so the contains checks below fail instead of
    // throwing.
    const auto listing = [&] { return adb.run({"devices"}).value_or(""); };

    // An earlier connect, still waiting, has listed its phone offline.
    auto waiting = process::Child::spawn(adb.command({"connect", earlier}));
    ASSERT_TRUE(waiting);
    // The first listing wireless::connect takes must already hold this entry offline, so the test
    // polls every 50 ms until the pending connect has put it there.
    ASSERT_TRUE(
        wait_until([&] { return listing().contains(earlier + "\toffline"); }, {.interval = 50ms}));

    // wireless::connect finds adb through PATH, as the AdbMissing check in the disconnect test
    // shows, so PATH starts with a folder linking to the system adb, and ANDROID_ADB_SERVER_PORT
    // sends that adb to the test's own server.
    TempDir bin;
    fs::create_symlink("/usr/bin/adb", bin / "adb");
    ScopedEnv path("PATH", bin.path().string() + ":/usr/bin:/bin");
    ScopedEnv server("ANDROID_ADB_SERVER_PORT", std::to_string(adb.port()));
    // Both failures carry adb's words as it prints them, with the address unquoted.
    EXPECT_EQ(wireless::connect(silent), failed("failed to connect to " + silent));
    EXPECT_EQ(wireless::connect(locked), failed("failed to authenticate to " + locked));
    (void)waiting->wait();

    // Only the silent address was taken back; the entry listed before and the unauthorized one
    // remain.
    const std::string left = listing();
    EXPECT_FALSE(left.contains(silent)) << left;
    EXPECT_TRUE(left.contains(earlier + "\toffline")) << left;
    EXPECT_TRUE(left.contains(locked + "\tunauthorized")) << left;
}

// Answers to connect that are noise: only a text that says it connected (and reports no
// failure) succeeds; everything else comes back as adb's words, decoded.
TEST(Wireless, NoisyConnectAnswersAreFailuresInAdbsWords) {
    using namespace std::string_literals;
    struct Case {
        std::string name, answer;
        Connected expected;
    };
    // Each answer is decoded lossily and loses its final line feed: "\xFF\xFE\n" gives two marks,
    // NUL bytes are kept, an empty answer fails with empty words, and trailing noise after a
    // success line still connects, while a later line with failed makes the whole two-line text
    // the error.
    const Case cases[] = {
        {"not UTF-8", "\xFF\xFE\n", failed("\uFFFD\uFFFD")},
        {"NUL bytes", "\0\0"s, failed("\0\0"s)},
        {"nothing at all", "", failed("")},
        {"connected, then noise", "connected to 10.0.0.2:5555\xFF\n", "10.0.0.2:5555"},
        {"connected, then a failure in noise", "connected to 10.0.0.2:5555\n\xFF failed\n",
         failed("connected to 10.0.0.2:5555\n\uFFFD failed")},
    };
    for (const auto& c : cases) {
        FakeTools fakes;
        fakes.set_adb("commands/connect 10.0.0.2:5555", c.answer);
        EXPECT_EQ(wireless::connect("10.0.0.2"), c.expected) << c.name;
    }
}

// disconnect hands the address to adb untouched, so a leading space reaches adb and adb's own
// error comes back as Failed; the successful connect before it shows its usual listing and connect
// calls.
TEST(Wireless, DisconnectPassesTheAddressAsGiven) {
    FakeTools fakes;
    fakes.set_adb("connect", "10.0.0.2:5555\tok\n");
    ASSERT_TRUE(wireless::connect("10.0.0.2"));
    EXPECT_TRUE(wireless::disconnect("10.0.0.2:5555"));
    EXPECT_EQ(wireless::disconnect(" 10.0.0.2:5555"),
              (std::expected<void, AdbError>(
                  std::unexpected(AdbError::Failed{"error: no such device ' 10.0.0.2:5555'"}))));
    EXPECT_EQ(fakes.adb_calls(), (Calls{{"devices", "-l"},
                                        {"connect", "10.0.0.2:5555"},
                                        {"disconnect", "10.0.0.2:5555"},
                                        {"disconnect", " 10.0.0.2:5555"}}));

    // With PATH naming a folder where no adb is found, the error is AdbMissing, not Failed.
    ScopedEnv path("PATH", (fakes.home() / "empty").string());
    EXPECT_EQ(wireless::disconnect("10.0.0.2:5555"),
              (std::expected<void, AdbError>(std::unexpected(AdbError::AdbMissing{}))));
}

// switch_to_wifi runs, in order, ip route in the phone's shell, tcpip 5555, then a connect to the
// Wi-Fi address with port 5555, and stops at the first step that fails: no Wi-Fi src stops before
// tcpip, an offline phone fails at the shell with adb's error, a failing tcpip returns its error
// output, and a refused connect gets the usual second listing.
TEST(Wireless, SwitchToWifiMovesAUsbPhoneToTcpAndConnects) {
    const std::string route = "192.168.1.0/24 dev wlan0 proto kernel scope link src 192.168.1.42\n";
    const std::vector<std::string> ip_route{"-s", "R58M", "shell", "ip", "route"};
    const std::vector<std::string> tcpip{"-s", "R58M", "tcpip", "5555"};
    const std::vector<std::string> connect{"connect", "192.168.1.42:5555"};
    const std::vector<std::string> devices{"devices", "-l"};
    struct Case {
        std::string name, state, route, connect, tcpip_exit;
        Connected expected;
        Calls calls;
    };
    const Case cases[] = {
        {"connected",
         "device",
         route,
         "ok",
         "0",
         "192.168.1.42:5555",
         {ip_route, tcpip, devices, connect}},
        {"mobile data too",
         "device",
         "10.141.7.0/27 dev rmnet_data1 proto kernel scope link src 10.141.7.9\n" + route,
         "ok",
         "0",
         "192.168.1.42:5555",
         {ip_route, tcpip, devices, connect}},
        {"not on wi-fi",
         "device",
         "",
         "ok",
         "0",
         failed("no Wi-Fi address; is the phone on Wi-Fi?"),
         {ip_route}},
        {"offline", "offline", route, "ok", "0", failed("error: device offline"), {ip_route}},
        {"tcpip fails", "device", route, "ok", "1", failed("error: closed"), {ip_route, tcpip}},
        {"connect refused",
         "device",
         route,
         "refused",
         "0",
         failed("failed to connect to '192.168.1.42:5555': Connection refused"),
         {ip_route, tcpip, devices, connect, devices}},
    };
    for (const auto& c : cases) {
        FakeTools fakes;
        fakes.add_phone("R58M", c.state);
        fakes.set_shell("R58M", "ip route", c.route);
        fakes.set_adb("connect", "192.168.1.42:5555\t" + c.connect + "\n");
        // Only the failing case gives tcpip an error text and exit code; the error text comes back
        // with its line feed trimmed.
        if (c.tcpip_exit != "0") {
            fakes.set_adb("commands/-s R58M tcpip 5555.err", "error: closed\n");
            fakes.set_adb("commands/-s R58M tcpip 5555.exit", c.tcpip_exit);
        }
        EXPECT_EQ(wireless::switch_to_wifi("R58M", 0ms), c.expected) << c.name;
        EXPECT_EQ(fakes.adb_calls(), c.calls) << c.name;
    }
}

}  // namespace
