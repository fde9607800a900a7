// The whole program with Debian's adb (29: no pairing, no discovery) and fake phones on loopback
// addresses: what the Wi-Fi page offers with that adb, and a Wi-Fi address that another phone
// takes over.
#include "e2e_support.hpp"

using namespace e2e;

namespace {

// The phone card: the content column once it shows the phone's name and its subtitle.
auto phone_card(const std::string& name, const std::string& subtitle) {
    return [=](const json& p) {
        return shows(p, name, "content") && shows(p, subtitle, "content") &&
               has_element(p, "start");
    };
}

}  // namespace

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
                                 "and newer, pair the phone first: that needs adb from Android "
                                 "platform-tools 30 or newer.",
                                 address),
                     "status");
    }));
    EXPECT_FALSE(shows(program->probe(), "QR code or pairing code above"));
}

// Wi-Fi addresses are reused: a phone that another model replaces at the same address between
// two listings is inspected anew, and its session starts with settings made for it.
TEST_F(WholeApp, AnotherPhoneAtAKnownAddressIsInspectedAnew) {
    serve_phones({"modern"});
    const std::string address = phones->addresses.front();
    const std::string row = "dev-" + address;
    ASSERT_EQ(adb->run({"connect", address}), "connected to " + address);
    start();
    ASSERT_TRUE(program->wait_for("the first phone's card",
                                  phone_card("Pixel 7 Pro", "Google · Android 14 · 1440×3120")));

    ASSERT_TRUE(phones->stop());
    ASSERT_TRUE(adb->run({"disconnect", address}));
    phones.emplace(std::vector<std::string>{"old@" + address}, 1);
    ASSERT_EQ(adb->run({"connect", address}), "connected to " + address);
    ASSERT_TRUE(program->wait_for("the other phone's card", [&](const json& p) {
        return phone_card("Galaxy A10 (SM-A105F)", "Samsung · Android 10")(p) &&
               shows(p, "Galaxy A10", row) && !shows(p, "Pixel 7 Pro");
    }));

    ASSERT_TRUE(program->click("start"));
    ASSERT_TRUE(program->wait_for("a live session", [](const json& p) {
        return has_element(p, "stop") && shows(p, "Session started.");
    }));
    auto sessions = session_pids(tools);
    ASSERT_EQ(sessions.size(), 1u);
    const auto calls = tools.scrcpy_calls();
    auto session =
        std::ranges::find(calls, sessions.front(), &test_support::FakeTools::ScrcpyCall::pid);
    ASSERT_NE(session, calls.end());
    EXPECT_NE(std::ranges::find(session->argv, "--no-audio"), session->argv.end())
        << "Android 10 has no sound to forward: " << json(session->argv).dump();
}

// Settings learned on one phone are not another's that comes at the same address later: that
// phone gets the settings a new phone gets, in this run and after a restart, and its own
// success replaces what was learned there.
TEST_F(WholeApp, SettingsLearnedOnOnePhoneAreNotGivenToTheNextAtItsAddress) {
    serve_phones({"modern"});
    const std::string address = phones->addresses.front();
    ASSERT_EQ(adb->run({"connect", address}), "connected to " + address);
    start();
    ASSERT_TRUE(program->wait_for("the first phone's card",
                                  phone_card("Pixel 7 Pro", "Google · Android 14 · 1440×3120")));
    ASSERT_TRUE(program->click("size/2"));  // 1600
    ASSERT_TRUE(program->click("fps/1"));   // 60 fps
    ASSERT_TRUE(program->click("start"));
    ASSERT_TRUE(program->wait_for("a live session", [](const json& p) {
        return has_element(p, "stop") && shows(p, "Session started.");
    }));
    auto engine_args = [&] {
        auto sessions = session_pids(tools);
        const auto calls = tools.scrcpy_calls();
        auto session =
            std::ranges::find(calls, sessions.back(), &test_support::FakeTools::ScrcpyCall::pid);
        return session == calls.end() ? std::vector<std::string>{} : session->argv;
    };
    auto has_arg = [](const std::vector<std::string>& args, const char* arg) {
        return std::ranges::find(args, arg) != args.end();
    };
    ASSERT_TRUE(has_arg(engine_args(), "--max-size=1600") && has_arg(engine_args(), "--max-fps=60"))
        << json(engine_args()).dump();
    ASSERT_TRUE(program->click("stop"));
    ASSERT_TRUE(program->wait_for("the session stopped", [](const json& p) {
        return has_element(p, "start") && !has_element(p, "stop");
    }));

    ASSERT_TRUE(phones->stop());
    ASSERT_TRUE(adb->run({"disconnect", address}));
    phones.emplace(std::vector<std::string>{"old@" + address}, 1);
    ASSERT_EQ(adb->run({"connect", address}), "connected to " + address);
    auto new_phone = [](const json& p) {
        return phone_card("Galaxy A10 (SM-A105F)", "Samsung · Android 10")(p) &&
               shows(p, "Wi-Fi: lighter settings keep the picture steady.") &&
               !shows(p, "Pixel 7 Pro");
    };
    auto learned = [](const json& p) {
        return shows(p, "Tested on this phone") ||
               shows(p, "These settings worked on this phone before.");
    };
    ASSERT_TRUE(program->wait_for("the other phone's card", new_phone));
    EXPECT_FALSE(learned(program->probe())) << json(texts_of(program->probe())).dump();

    program->key("ctrl+q");
    ASSERT_TRUE(program->wait_exit(std::chrono::seconds(30)));
    start();
    ASSERT_TRUE(program->wait_for("the other phone's card after a restart", new_phone));
    EXPECT_FALSE(learned(program->probe())) << json(texts_of(program->probe())).dump();
    ASSERT_TRUE(program->click("start"));
    ASSERT_TRUE(program->wait_for("a live session", [](const json& p) {
        return has_element(p, "stop") && shows(p, "Session started.");
    }));
    EXPECT_TRUE(has_arg(engine_args(), "--max-size=1280") && has_arg(engine_args(), "--max-fps=30"))
        << json(engine_args()).dump();
    const std::string file = test_support::read_file(data_dir() / "learned-profiles.json");
    EXPECT_NE(file.find("\"maxSize\": 1280,\n      \"maxFps\": 30,"), std::string::npos) << file;
    EXPECT_NE(file.find("\"device\": \"a10\""), std::string::npos) << file;
}
