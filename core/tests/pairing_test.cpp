// Pairing and discovery: the parsers and checks, the QR offer, and the flows against the fake adb.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "pairing.hpp"
#include "real_adb.hpp"
#include "test_support.hpp"
#include "wait.hpp"
#include "wireless.hpp"

using namespace test_support;
using namespace std::chrono_literals;
using Calls = std::vector<std::vector<std::string>>;
using Paired = std::expected<std::string, PairError>;

namespace {

// Quick rounds; the search after pairing gets a single round.
const pairing::Pace quick{.qr_poll = 10ms, .connect_poll = 10ms, .connect_limit = 0ms};

// Wraps a PairError as a failed Paired result so table rows can list failures beside serials.
Paired failed(PairError error) { return std::unexpected(std::move(error)); }

// The argument lists the fake adb logs for discovery and for listing phones; expected call logs
// are built from them.
const std::vector<std::string> mdns{"mdns", "services"};
const std::vector<std::string> devices{"devices", "-l"};

TEST(Pairing, ParseMdnsServicesKeepsWellFormedLines) {
    const std::string output =
        "List of discovered mdns services\n"
        "adb-R58M-AbCdEf\t_adb-tls-connect._tcp.\t192.168.1.42:37123\n"
        "Pixel  7\t\tPro _adb-tls-pairing._tcp 192.168.1.43:41234\r\n"
        "adb-x\t_adb-tls-connect._tcp\t10.0.0.2:0\n"
        "adb-y\t_adb-tls-pairing\t10.0.0.3:+5555\n"
        "adb-z\t_adb-tls-pairing._tcp.\t10.0.0.3:05555\n"
        "adb-R58M-AbCdEf\t_adb-tls-connect._tcp.\t192.168.1.42:37123";
    // The header is dropped; tabs or runs of blanks split fields, so "Pixel  7\t\tPro" becomes one
    // name with single spaces. The type may end in a dot, a trailing \r is removed, ports 0, +5555
    // and 05555 stay as written, the flag is true only for connect services, and the repeated line
    // is kept.
    const std::vector<MdnsService> expected{
        {"adb-R58M-AbCdEf", "192.168.1.42:37123", true},
        {"Pixel 7 Pro", "192.168.1.43:41234", false},
        {"adb-x", "10.0.0.2:0", true},
        {"adb-y", "10.0.0.3:+5555", false},
        {"adb-z", "10.0.0.3:05555", false},
        {"adb-R58M-AbCdEf", "192.168.1.42:37123", true},
    };
    EXPECT_EQ(pairing::parse_mdns_services(output), expected);
}

// What a phone advertises is bounded as its other texts are: the name cut between characters, and
// a service at an address longer than any that can be connected left out.
TEST(Pairing, ParseMdnsServicesBoundsWhatPhonesAdvertise) {
    // 100000 two-byte characters are cut to phone_text_max characters, 2 * phone_text_max bytes,
    // never inside a character.
    const std::string e_acute = "\u00e9";  // two bytes
    std::string long_name;
    for (int i = 0; i < 100000; ++i) long_name += e_acute;
    // With ":37123", six bytes, the address is exactly max_address_bytes long and kept; the extra
    // "x" on the third line makes it one byte over, so that service is dropped.
    const std::string host(wireless::max_address_bytes - 6, 'h');
    const std::string output = long_name + " _adb-tls-pairing._tcp 10.0.0.2:5555\n" +  //
                               "longest _adb-tls-connect._tcp " + host + ":37123\n" +
                               "longer _adb-tls-connect._tcp x" + host + ":37123\n";
    EXPECT_EQ(pairing::parse_mdns_services(output),
              (std::vector<MdnsService>{{long_name.substr(0, 2 * phone_text_max), "10.0.0.2:5555"},
                                        {"longest", host + ":37123", true}}));
}

TEST(Pairing, ParseMdnsServicesSkipsMalformedLines) {
    // A name, an address and a non-empty port are all required; the port must be digits up to
    // 65535, so 99999, 12a and a lone + fail. The type must match exactly in lower case, and a
    // second type-like token ahead of it spoils the line.
    const std::string lines[] = {
        "_adb-tls-connect._tcp 10.0.0.2:5555",   // no name
        "name _adb-tls-connect._tcp",            // no address
        "name _adb-tls-connect._tcp 10.0.0.2",   // no port
        "name _adb-tls-connect._tcp 10.0.0.2:",  // empty port
        "name _adb-tls-connect._tcp 10.0.0.2:99999",
        "name _adb-tls-connect._tcp 10.0.0.2:12a",
        "name _adb-tls-connect._tcp 10.0.0.2:+",
        "name _adb-tls-other._tcp _adb-tls-connect._tcp 10.0.0.2:5555",
        "name _adb-tls-conn 10.0.0.2:5555",  // too short
        "name _ADB-TLS-CONNECT._tcp 10.0.0.2:5555",
        "name _adb._tcp 10.0.0.2:5555",
        "",
    };
    for (const auto& line : lines) EXPECT_TRUE(pairing::parse_mdns_services(line).empty()) << line;
}

TEST(Pairing, ServiceHostIsTheAddressBeforeItsLastColon) {
    struct Case {
        std::string address;
        std::string host;
    };
    const Case cases[] = {
        {"192.168.1.42:37123", "192.168.1.42"}, {"a:b:1", "a:b"}, {"plain", "plain"}};
    // host() cuts at the last colon, so "a:b:1" keeps "a:b"; with no colon the whole address comes
    // back.
    for (const auto& c : cases) EXPECT_EQ((MdnsService{"n", c.address, true}.host()), c.host);
}

TEST(Pairing, NormalizeCodeWantsSixAsciiDigits) {
    struct Case {
        std::string input;
        std::optional<std::string> expected;
    };
    // Whitespace anywhere, U+00A0 included, is removed, then exactly six ASCII digits must remain;
    // dashes and full-width digits fail.
    const Case cases[] = {
        {"123456", "123456"},
        {" 12 34 56 ", "123456"},
        {"\t1 2 3\u00a04 5 6\n", "123456"},
        {"1234567", std::nullopt},
        {"12345", std::nullopt},
        {"12a456", std::nullopt},
        {"12-34-56", std::nullopt},
        {"\uff11\uff12\uff13\uff14\uff15\uff16", std::nullopt},  // full-width digits
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pairing::normalize_code(c.input), c.expected) << c.input;
}

TEST(Pairing, NormalizePairAddressNeedsAPort) {
    struct Case {
        std::string input;
        std::optional<std::string> expected;
    };
    // Blanks around the address are trimmed and the port is rewritten as a plain number, "+041234"
    // becoming "41234"; a host with an underscore fails.
    const Case cases[] = {
        {" 192.168.1.42:41234 ", "192.168.1.42:41234"},
        {"192.168.1.42:+041234", "192.168.1.42:41234"},
        {"192.168.1.42", std::nullopt},
        {"192.168.1.42:", std::nullopt},
        {"host_x:41234", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pairing::normalize_pair_address(c.input), c.expected) << c.input;
}

TEST(Pairing, PairSucceededIgnoresCaseAndRefusesFailures) {
    struct Case {
        std::string output;
        bool expected;
    };
    // The match ignores case, and a "Failed:" line rejects the output even after a success line.
    const Case cases[] = {
        {"Successfully paired to 192.168.1.42:41234 [guid=adb-R58M-AbCdEf]", true},
        {"successfully paired", true},
        {"Successfully paired to x\nFailed: to keep it", false},
        {"Failed: Wrong password or connection was dropped.", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pairing::pair_succeeded(c.output), c.expected) << c.output;
}

TEST(Pairing, RandomTextDrawsFromTheAlphabet) {
    const std::string alphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    EXPECT_EQ(pairing::random_text(0), "");
    for (std::size_t n : {1u, 8u, 10u, 100u}) {
        std::string text = pairing::random_text(n);
        EXPECT_EQ(text.size(), n);
        EXPECT_EQ(text.find_first_not_of(alphabet), std::string::npos) << text;
    }
    // Enough draws that every character shows up unless some cannot be drawn at all.
    std::string many = pairing::random_text(20000);
    EXPECT_EQ(std::set<char>(many.begin(), many.end()).size(), alphabet.size());
}

TEST(Pairing, QrSessionPayloadCarriesNameAndPassword) {
    QrSession session = QrSession::create();
    ASSERT_TRUE(session.name.starts_with("pocketglass-"));
    // "pocketglass-" is 12 characters plus 8 random; the payload adds 13 + 3 + 2 fixed characters
    // to the 20-character name and 10-character password, 48 in all.
    EXPECT_EQ(session.name.size(), 20u);
    EXPECT_EQ(session.password.size(), 10u);
    EXPECT_EQ(session.payload(), "WIFI:T:ADB;S:" + session.name + ";P:" + session.password + ";;");
    EXPECT_EQ(session.payload().size(), 48u);
    QrSession other = QrSession::create();
    EXPECT_NE(session.name, other.name);
    EXPECT_NE(session.password, other.password);
}

TEST(Pairing, PairTurnsAdbsAnswerIntoAResult) {
    using Result = std::expected<void, PairError>;
    struct Case {
        std::string name, address, code, version;
        Result expected;
    };
    const Case cases[] = {
        {"right code", "192.168.1.42:41234", "123456", "", Result()},
        {"wrong code", "192.168.1.42:41234", "654321", "",
         std::unexpected(PairError::Refused{"Failed: Wrong password or connection was dropped."})},
        {"no such service", "192.168.1.50:41234", "123456", "",
         std::unexpected(PairError::Refused{"Failed: Unable to start pairing client."})},
        {"adb older than 30", "192.168.1.42:41234", "123456", "29.0.6-debian",
         std::unexpected(PairError::Adb{AdbError::NoPairing{}})},
        {"success not reported", "10.0.0.9:41234", "123456", "",
         std::unexpected(PairError::Refused{"Enter pairing code:"})},
    };
    for (const auto& c : cases) {
        FakeTools fakes;
        // The fake pairs only the listed address and code; a wrong code and an unknown address
        // give the two Failed texts expected below.
        fakes.set_adb("pair", "192.168.1.42:41234\t123456\n");
        // That command's padded prompt, lacking any success line, comes back trimmed inside
        // Refused.
        fakes.set_adb("commands/pair 10.0.0.9:41234 123456", "  Enter pairing code: \n");
        // An adb older than 30 still receives the pair call; the result becomes NoPairing.
        if (!c.version.empty()) fakes.set_adb("version", c.version);
        EXPECT_EQ(pairing::pair(c.address, c.code), c.expected) << c.name;
        EXPECT_EQ(fakes.adb_calls(), (Calls{{"pair", c.address, c.code}})) << c.name;
    }
    FakeTools fakes;
    // PATH pointing at an empty directory leaves no adb to find, reported as AdbMissing.
    ScopedEnv path("PATH", (fakes.home() / "empty").string());
    EXPECT_EQ(pairing::pair("192.168.1.42:41234", "123456"),
              Result(std::unexpected(PairError::Adb{AdbError::AdbMissing{}})));
}

TEST(Pairing, MdnsServicesFailsWithAdbsWordsOrTellsThatAdbCannotLook) {
    using Services = std::expected<std::vector<MdnsService>, AdbError>;
    FakeTools fakes;
    fakes.set_adb("mdns", "adb-R58M-x\t_adb-tls-connect._tcp.\t192.168.1.42:37123\n");
    EXPECT_EQ(pairing::mdns_services(),
              (std::vector<MdnsService>{{"adb-R58M-x", "192.168.1.42:37123", true}}));
    // These entries make the fake write to stderr and exit with 1, returned as Failed holding the
    // trimmed text.
    fakes.set_adb("commands/mdns services.err", "ERROR: mdns discovery failed\n");
    fakes.set_adb("commands/mdns services.exit", "1");
    EXPECT_EQ(pairing::mdns_services(),
              Services(std::unexpected(AdbError::Failed{"ERROR: mdns discovery failed"})));
    // With the failure entries removed, the old version alone gives NoPairing although a service
    // is still listed.
    fakes.set_adb("version", "29.0.6-debian");
    fs::remove(fakes.adb_dir() / "commands/mdns services.err");
    fs::remove(fakes.adb_dir() / "commands/mdns services.exit");
    EXPECT_EQ(pairing::mdns_services(), Services(std::unexpected(AdbError::NoPairing{})));
}

// Debian's adb 29 knows neither command; the answer is the same from the real one.
TEST(Pairing, DebiansAdbCanNeitherPairNorLook) {
    AdbServer adb;
    TempDir bin;
    // The link to the system adb is the only PATH entry, and ANDROID_ADB_SERVER_PORT points that
    // client at the test's own server.
    fs::create_symlink("/usr/bin/adb", bin / "adb");
    ScopedEnv path("PATH", bin.path().string()),
        port("ANDROID_ADB_SERVER_PORT", std::to_string(adb.port()));
    EXPECT_EQ(pairing::mdns_services(), (std::expected<std::vector<MdnsService>, AdbError>(
                                            std::unexpected(AdbError::NoPairing{}))));
    EXPECT_EQ(
        pairing::pair("127.0.0.1:41234", "123456"),
        (std::expected<void, PairError>(std::unexpected(PairError::Adb{AdbError::NoPairing{}}))));
}

TEST(Pairing, ConnectPairedPrefersAListedPhone) {
    const std::string service = "adb-R58M-x\t_adb-tls-connect._tcp\t192.168.1.42:37123\n";
    const std::vector<std::string> connect{"connect", "192.168.1.42:37123"};
    struct Case {
        std::string name, mdns, connect_outcome;
        std::vector<std::pair<std::string, std::string>> phones;
        Paired expected;
        Calls calls;
    };
    // A phone in state "device" listed under the host with any port, or under the full service
    // name, is returned without connecting; "R58M" alone and an offline entry do not count.
    // Otherwise connect runs after the list is read again, "already" counting as success; a
    // refusal reads the list once more and gives NotReachable, and a service on another host gives
    // NotReachable without connecting.
    const Case cases[] = {
        {"listed under the host",
         service,
         "ok",
         {{"192.168.1.42:40000", "device"}},
         "192.168.1.42:40000",
         {mdns, devices}},
        {"listed under the service name",
         service,
         "ok",
         {{"R58M", "device"}, {"adb-R58M-x._adb-tls-connect._tcp", "device"}},
         "adb-R58M-x._adb-tls-connect._tcp",
         {mdns, devices}},
        {"offline is not connected",
         service,
         "ok",
         {{"192.168.1.42:40000", "offline"}},
         "192.168.1.42:37123",
         {mdns, devices, devices, connect}},
        {"connected through the service",
         service,
         "already",
         {},
         "192.168.1.42:37123",
         {mdns, devices, devices, connect}},
        {"another host's service",
         "adb-P7-y\t_adb-tls-connect._tcp\t192.168.1.43:37123\n",
         "ok",
         {{"192.168.1.43:37123", "device"}},
         failed(PairError::NotReachable{"192.168.1.42"}),
         {mdns, devices}},
        {"refused",
         service,
         "refused",
         {},
         failed(PairError::NotReachable{"192.168.1.42"}),
         {mdns, devices, devices, connect, devices}},
    };
    for (const auto& c : cases) {
        FakeTools fakes;
        fakes.set_adb("mdns", c.mdns);
        fakes.set_adb("connect", "192.168.1.42:37123\t" + c.connect_outcome + "\n");
        fakes.set_adb("devices", "");
        for (const auto& [serial, state] : c.phones) fakes.add_phone(serial, state);
        EXPECT_EQ(pairing::connect_paired("192.168.1.42", 0ms, quick), c.expected) << c.name;
        EXPECT_EQ(fakes.adb_calls(), c.calls) << c.name;
    }
}

TEST(Pairing, PairWithCodeChecksThenPairsThenConnects) {
    const std::vector<std::string> pair{"pair", "192.168.1.42:41234", "123456"};
    struct Case {
        std::string address, code;
        Paired expected;
        Calls calls;
    };
    // The address is trimmed and the code's blanks removed; connect then goes to the discovered
    // port 37123, not the pairing port. The address is checked before the code and neither check
    // calls adb.
    const Case cases[] = {
        {" 192.168.1.42:41234 ",
         "123 456",
         "192.168.1.42:37123",
         {pair, mdns, devices, devices, {"connect", "192.168.1.42:37123"}}},
        {"192.168.1.42:41234",
         "654321",
         failed(PairError::Refused{"Failed: Wrong password or connection was dropped."}),
         {{"pair", "192.168.1.42:41234", "654321"}}},
        {"192.168.1.42", "123456", failed(PairError::InvalidAddress{}), {}},
        {"192.168.1.42", "12", failed(PairError::InvalidAddress{}), {}},
        {"192.168.1.42:41234", "12345", failed(PairError::InvalidCode{}), {}},
    };
    for (const auto& c : cases) {
        FakeTools fakes;
        fakes.set_adb("pair", "192.168.1.42:41234\t123456\n");
        fakes.set_adb("mdns", "adb-R58M-x\t_adb-tls-connect._tcp\t192.168.1.42:37123\n");
        fakes.set_adb("connect", "192.168.1.42:37123\tok\n");
        EXPECT_EQ(pairing::pair_with_code(c.address, c.code, quick), c.expected) << c.address;
        EXPECT_EQ(fakes.adb_calls(), c.calls) << c.address;
    }
}

TEST(Pairing, PairWithQrWaitsForTheSessionsService) {
    const QrSession session{"pocketglass-Ab3dEf7h", "Secret2345"};
    const std::string connect_line = "adb-R58M-x\t_adb-tls-connect._tcp\t192.168.1.42:37123\n";
    const std::vector<std::string> pair{"pair", "192.168.1.42:41234", "Secret2345"};
    struct Case {
        std::string name, mdns, version;
        Paired expected;
        Calls calls;
    };
    // The session name must name a pairing service exactly, case included; a connect service of
    // that name does not count. Pair uses the listed address and the session password, and a
    // second discovery finds where to connect. When the single round misses, the result is
    // QrExpired.
    const Case cases[] = {
        {"scanned",
         "pocketglass-Ab3dEf7h\t_adb-tls-pairing._tcp.\t192.168.1.42:41234\n" + connect_line,
         "",
         "192.168.1.42:37123",
         {mdns, pair, mdns, devices, devices, {"connect", "192.168.1.42:37123"}}},
        {"wrong password",
         "pocketglass-Ab3dEf7h\t_adb-tls-pairing._tcp\t192.168.1.42:41235\n",
         "",
         failed(PairError::Refused{"Failed: Wrong password or connection was dropped."}),
         {mdns, {"pair", "192.168.1.42:41235", "Secret2345"}}},
        {"not scanned", connect_line, "", failed(PairError::QrExpired{}), {mdns}},
        {"name differs in case",
         "POCKETGLASS-Ab3dEf7h\t_adb-tls-pairing._tcp\t192.168.1.42:41234\n",
         "",
         failed(PairError::QrExpired{}),
         {mdns}},
        {"connect service of the name",
         "pocketglass-Ab3dEf7h\t_adb-tls-connect._tcp\t192.168.1.42:41234\n",
         "",
         failed(PairError::QrExpired{}),
         {mdns}},
        {"adb older than 30",
         "",
         "29.0.6-debian",
         failed(PairError::Adb{AdbError::NoPairing{}}),
         {mdns}},
    };
    for (const auto& c : cases) {
        FakeTools fakes;
        fakes.set_adb("mdns", c.mdns);
        fakes.set_adb("pair", "192.168.1.42:41234\tSecret2345\n192.168.1.42:41235\tother\n");
        fakes.set_adb("connect", "192.168.1.42:37123\tok\n");
        if (!c.version.empty()) fakes.set_adb("version", c.version);
        std::atomic<bool> cancel{false};
        EXPECT_EQ(pairing::pair_with_qr(session, cancel, 0ms, quick), c.expected) << c.name;
        EXPECT_EQ(fakes.adb_calls(), c.calls) << c.name;
    }
}

TEST(Pairing, PairWithQrStopsWhenCancelled) {
    FakeTools fakes;
    const QrSession session = QrSession::create();
    std::atomic<bool> cancel{true};
    // Raised beforehand, cancel ends the flow before any adb call despite the 60 s wait.
    EXPECT_EQ(pairing::pair_with_qr(session, cancel, 60s, quick), failed(PairError::Cancelled{}));
    EXPECT_TRUE(fakes.adb_calls().empty());

    // Raised while the loop waits: it ends after the wait in progress.
    cancel = false;
    // Raises cancel only once the first discovery is logged, so it lands during the 600 s wait.
    std::thread raise([&] {
        wait_until([&] { return !fakes.adb_calls().empty(); });
        cancel = true;
    });
    auto result = pairing::pair_with_qr(session, cancel, 600s, quick);
    raise.join();
    EXPECT_EQ(result, failed(PairError::Cancelled{}));
    EXPECT_FALSE(fakes.adb_calls().empty());
}

// Discovery output that is not UTF-8 or holds NUL bytes: lines that still fit give services
// (bytes that are not UTF-8 as U+FFFD), the others give none.
TEST(Pairing, NoisyDiscoveryKeepsTheLinesThatFit) {
    using namespace std::string_literals;
    FakeTools fakes;
    // The s suffix keeps the embedded NUL in the std::string; the literal splits after \xFF
    // because the escape would otherwise swallow the following 55.
    fakes.set_adb("mdns",
                  "\x89PNG\r\n\x1a\n"
                  "ph\xFFone\t_adb-tls-connect._tcp\t10.0.0.2:5555\n"
                  "\0\t_adb-tls-pairing._tcp\t10.0.0.3:41234\n"
                  "x\t_adb-tls-connect._tcp\t10.0.0.4:55\xFF"
                  "55\n"
                  "\xFF_adb-tls-connect y 10.0.0.5:5\n"s);
    // The binary first line gives nothing; 0xFF in a port or glued to the type drops its line,
    // while in a name it becomes U+FFFD, and a lone NUL name is kept.
    EXPECT_EQ(pairing::mdns_services(),
              (std::vector<MdnsService>{{"ph\uFFFDone", "10.0.0.2:5555", true},
                                        {"\0"s, "10.0.0.3:41234", false}}));
}

// An adb that never answers: pairing and connecting end with the runner's time-out text.
TEST(Pairing, HangingAdbEndsEveryFlowWithItsTimeOut) {
    FakeTools fakes;
    fakes.set_adb("hang", "");
    // Each flow runs on its own thread so the three time-outs elapse together.
    auto in_background = [](auto flow) { return std::async(std::launch::async, flow); };
    auto paired = in_background([] { return pairing::pair("10.0.0.2:41234", "123456"); });
    auto by_qr = in_background([] {
        std::atomic<bool> cancel{false};
        return pairing::pair_with_qr(QrSession::create(), cancel, 60s, quick);
    });
    auto connected = in_background([] { return wireless::connect("10.0.0.2"); });

    // pair reports the time-out as Refused, the QR flow as a failed adb call, and
    // wireless::connect as a plain AdbError.
    const std::string timed_out = "timed out after 15 s";
    EXPECT_EQ(paired.get(),
              (std::expected<void, PairError>(std::unexpected(PairError::Refused{timed_out}))));
    EXPECT_EQ(by_qr.get(), failed(PairError::Adb{AdbError::Failed{timed_out}}));
    EXPECT_EQ(connected.get(),
              (std::expected<std::string, AdbError>(std::unexpected(AdbError::Failed{timed_out}))));
}

}  // namespace
