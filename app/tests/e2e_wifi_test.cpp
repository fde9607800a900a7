// The whole program with Debian's adb (29: no pairing, no discovery): what the Wi-Fi page offers
// with that adb.
#include "e2e_support.hpp"

using namespace e2e;

// That adb neither looks for phones nor pairs: no card waits for phones it cannot find, and a
// failed Connect neither points at a QR code or pairing code the page does not show nor runs
// its hint into adb's text.
TEST_F(WholeApp, WithAnAdbThatCannotPairNothingWaitsForPhonesAndFailuresReadAsSentences) {
    adb.emplace();
    const std::string address = fmt::format("127.0.0.1:{}", test_support::free_port());
    start();
    ASSERT_TRUE(program->click("nav-wifi"));
    ASSERT_TRUE(program->wait_for("the pair card's answer", [](const json& p) {
        return has_element(p, "pair-unavailable") && shows(p, "Connect with IP address and port");
    }));
    const json page = program->probe();
    EXPECT_FALSE(shows(page, "Found on your network"));
    EXPECT_FALSE(shows(page, "Looking for phones with Wireless debugging turned on…"));

    ASSERT_TRUE(program->type_into("192.168.1.42:37123", address));
    ASSERT_TRUE(program->click("connect"));
    EXPECT_TRUE(program->wait_for("the failure as sentences", [&](const json& p) {
        return shows(p,
                     fmt::format("failed to connect to '{}': Connection refused. On Android 11 "
                                 "and newer, pair the phone first.",
                                 address),
                     "status");
    }));
    EXPECT_FALSE(shows(program->probe(), "QR code or pairing code above"));
}
