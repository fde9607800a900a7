// Wi-Fi connection: address checks and adb's answers, and the commands run through the fake adb.
#include <gtest/gtest.h>

#include "wireless.hpp"

namespace {

TEST(Wireless, NormalizeAddressAcceptsHostAndPortForms) {
    struct Case { std::string input; std::optional<std::string> expected; };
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

TEST(Wireless, ConnectSucceededReadsTheTextIgnoringCase) {
    struct Case { std::string output; bool expected; };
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

TEST(Wireless, ParseIpRouteTakesTheTokenAfterTheFirstSrc) {
    struct Case { std::string output; std::optional<std::string> expected; };
    const Case cases[] = {
        {"192.168.1.0/24 dev wlan0 proto kernel scope link src 192.168.1.42", "192.168.1.42"},
        {"10.0.0.0/8 dev wlan0 src\r\n10.0.0.0/8 dev wlan0  src\t10.0.0.7 metric 1\n", "10.0.0.7"},
        {"1.2.3.0/24 dev wlan0 src 1.2.3.4\n5.6.7.0/24 dev rmnet src 5.6.7.8", "1.2.3.4"},
        {"1.2.3.0/24 dev wlan0 srcx 1.2.3.4", std::nullopt},
        {"src not-an-address", "not-an-address"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(wireless::parse_ip_route(c.output), c.expected) << c.output;
}

}  // namespace
