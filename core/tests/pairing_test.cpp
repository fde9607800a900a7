// Pairing and discovery: the parsers and checks, the QR offer, and the flows against the fake adb.
#include <gtest/gtest.h>

#include <set>

#include "pairing.hpp"

namespace {

TEST(Pairing, ParseMdnsServicesKeepsWellFormedLines) {
    const std::string output =
        "List of discovered mdns services\n"
        "adb-R58M-AbCdEf\t_adb-tls-connect._tcp.\t192.168.1.42:37123\n"
        "Pixel  7\t\tPro _adb-tls-pairing._tcp 192.168.1.43:41234\r\n"
        "adb-x\t_adb-tls-connect._tcp\t10.0.0.2:0\n"
        "adb-y\t_adb-tls-pairing\t10.0.0.3:+5555\n"
        "adb-z\t_adb-tls-pairing._tcp.\t10.0.0.3:05555\n"
        "adb-R58M-AbCdEf\t_adb-tls-connect._tcp.\t192.168.1.42:37123";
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

TEST(Pairing, ParseMdnsServicesSkipsMalformedLines) {
    const std::string lines[] = {
        "_adb-tls-connect._tcp 10.0.0.2:5555",                      // no name
        "name _adb-tls-connect._tcp",                               // no address
        "name _adb-tls-connect._tcp 10.0.0.2",                      // no port
        "name _adb-tls-connect._tcp 10.0.0.2:",                     // empty port
        "name _adb-tls-connect._tcp 10.0.0.2:99999",
        "name _adb-tls-connect._tcp 10.0.0.2:12a",
        "name _adb-tls-connect._tcp 10.0.0.2:+",
        "name _adb-tls-other._tcp _adb-tls-connect._tcp 10.0.0.2:5555",
        "name _adb-tls-conn 10.0.0.2:5555",                         // too short
        "name _ADB-TLS-CONNECT._tcp 10.0.0.2:5555",
        "name _adb._tcp 10.0.0.2:5555",
        "",
    };
    for (const auto& line : lines) EXPECT_TRUE(pairing::parse_mdns_services(line).empty()) << line;
}

TEST(Pairing, ServiceHostIsTheAddressBeforeItsLastColon) {
    struct Case { std::string address; std::string host; };
    const Case cases[] = {{"192.168.1.42:37123", "192.168.1.42"}, {"a:b:1", "a:b"}, {"plain", "plain"}};
    for (const auto& c : cases) EXPECT_EQ((MdnsService{"n", c.address, true}.host()), c.host);
}

TEST(Pairing, NormalizeCodeWantsSixAsciiDigits) {
    struct Case { std::string input; std::optional<std::string> expected; };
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
    struct Case { std::string input; std::optional<std::string> expected; };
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
    struct Case { std::string output; bool expected; };
    const Case cases[] = {
        {"Successfully paired to 192.168.1.42:41234 [guid=adb-R58M-AbCdEf]", true},
        {"successfully paired", true},
        {"Successfully paired to x\nFailed: to keep it", false},
        {"Failed: Wrong password or connection was dropped.", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(pairing::pair_succeeded(c.output), c.expected) << c.output;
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
    EXPECT_EQ(session.name.size(), 20u);
    EXPECT_EQ(session.password.size(), 10u);
    EXPECT_EQ(session.payload(), "WIFI:T:ADB;S:" + session.name + ";P:" + session.password + ";;");
    EXPECT_EQ(session.payload().size(), 48u);
    QrSession other = QrSession::create();
    EXPECT_NE(session.name, other.name);
    EXPECT_NE(session.password, other.password);
}

}  // namespace
