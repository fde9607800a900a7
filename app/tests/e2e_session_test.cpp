// The whole program from the outside, through Debian's adb and a fake phone: a phone connected
// on the Wi-Fi page (whose pair card tells that this adb cannot pair) shows in the sidebar and on
// the Doctor page, is mirrored (Live chip, live dot, tray menu) and stopped by quitting, and
// leaves its stores behind; a launch that falls back to safer settings, and an engine that ends
// in the middle of a session; a failed launch whose log stays open paints no frame while nothing
// changes.
#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>

#include "e2e_support.hpp"
#include "x11_windows.hpp"

using namespace e2e;

namespace {

constexpr std::uint32_t live_green = 0x4ade80;

// Whether the window shows `colour` somewhere inside `box`.
bool shows_colour(const std::string& display, const std::string& window, const json& box,
                  std::uint32_t colour) {
    x11_test::Display screen(display);
    auto pixels = screen.pixels(std::stoul(window), box[0].get<int>(), box[1].get<int>(),
                                box[2].get<int>(), box[3].get<int>());
    auto near = [colour](std::uint32_t p) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((p >> shift) & 0xff) - int((colour >> shift) & 0xff)) > 6)
                return false;
        return true;
    };
    return std::ranges::any_of(pixels, near);
}

json tray_menu(const json& probe) {
    return probe.contains("tray") && probe["tray"].contains("menu") ? probe["tray"]["menu"]
                                                                    : json::array();
}

}  // namespace

TEST_F(WholeApp, APhoneConnectedOnTheWifiPageIsMirroredUntilTheProgramQuits) {
    serve_phones({"modern"});
    const std::string address = phones->addresses.front();
    const std::string row = "dev-" + address;
    start();
    ASSERT_TRUE(program->wait_for("the empty phone list",
                                  [](const json& p) { return shows(p, "No phone yet"); }));

    ASSERT_TRUE(program->click("nav-wifi"));
    // Debian's adb (29) can neither pair nor find phones: the pair card says so instead of a code.
    ASSERT_TRUE(program->wait_for("the pair card's answer", [](const json& p) {
        return shows(p,
                     "Pairing phones and finding them on the network need adb from Android "
                     "platform-tools "
                     "30 or newer. Connecting with IP address and port works with this adb.",
                     "pair-unavailable") &&
               !has_element(p, "qr-new");
    }));
    ASSERT_TRUE(program->type_into("192.168.1.42:37123", address));
    ASSERT_TRUE(program->resize(860, 560));  // the address card lies below the fold
    ASSERT_TRUE(program->click("connect"));
    ASSERT_TRUE(program->wait_for("the phone in the sidebar",
                                  [&](const json& p) { return shows(p, "Pixel 7 Pro", row); }));
    EXPECT_TRUE(program->wait_for("the result where the user looks", [&](const json& p) {
        return shows(p, "Connected", "status") && in_window(p, "status");
    }));

    ASSERT_TRUE(program->click("nav-doctor"));
    ASSERT_TRUE(program->wait_for("the phone on the Doctor page", [](const json& p) {
        return shows(p, "Pixel 7 Pro") && shows(p, "Wi-Fi · ready");
    }));

    ASSERT_TRUE(program->click("nav-mirror"));
    ASSERT_TRUE(program->click(row));
    ASSERT_TRUE(program->click("start"));
    ASSERT_TRUE(program->wait_for("a live session", [&](const json& p) {
        return has_element(p, "stop") && shows(p, "Live", row) && shows(p, "Session started.");
    }));
    auto live = program->probe();
    EXPECT_TRUE(shows_colour(x->display(), program->window(), live["elements"]["nav-mirror"]["box"],
                             live_green))
        << "the live dot beside Mirror";
    EXPECT_FALSE(shows_colour(x->display(), program->window(), live["elements"]["nav-game"]["box"],
                              live_green));

    const json phone_menu = {
        {{"title", "Mirror"}, {"enabled", true}}, {{"title", "Creator"}, {"enabled", true}},
        {{"title", "Camera"}, {"enabled", true}}, {{"title", "Desktop"}, {"enabled", true}},
        {{"title", "Game"}, {"enabled", true}},   {{"separator", true}},
        {{"title", "Stop"}, {"enabled", true}}};
    const json menu = {
        {{"title", "Pixel 7 Pro · 85% · Wi-Fi · Live"}, {"enabled", true}, {"items", phone_menu}},
        {{"separator", true}},
        {{"title", "Reconnect Wi-Fi Phones"}, {"enabled", true}},
        {{"title", "Open Pocketglass"}, {"enabled", true}},
        {{"separator", true}},
        {{"title", "Quit Pocketglass"}, {"enabled", true}}};
    EXPECT_TRUE(program->wait_for("the tray's menu and title", [&](const json& p) {
        return tray_menu(p) == menu && p["tray"]["title"] == "1" &&
               p["tray"]["tooltip"] == "Pocketglass";
    })) << tray_menu(program->probe()).dump(1);

    auto sessions = session_pids(tools);
    ASSERT_EQ(sessions.size(), 1u);
    program->key("ctrl+q");
    auto ended = program->wait_exit(std::chrono::seconds(30));
    ASSERT_TRUE(ended) << "Ctrl+Q ends the program";
    EXPECT_TRUE(ended->success()) << ended->describe();
    EXPECT_EQ(interrupted_pids(tools), sessions) << "quitting stops the session with SIGINT";

    EXPECT_EQ(test_support::read_file(data_dir() / "remembered-phones.json"),
              fmt::format("{{\n  \"wifi\": [\n    {{\n      \"address\": \"{}\"\n    }}\n  ],\n"
                          "  \"auto_start\": {{}}\n}}",
                          address));
    EXPECT_EQ(test_support::read_file(data_dir() / "learned-profiles.json"),
              fmt::format(
                  "{{\n  \"profiles\": {{\n    \"{}\\u001fmirror\": {{\n      \"maxSize\": 1280,\n"
                  "      \"maxFps\": 30,\n      \"codec\": \"h264\",\n      \"audio\": true,\n"
                  "      \"model\": \"Pixel_7_Pro\",\n      \"device\": \"cheetah\"\n"
                  "    }}\n  }}\n}}",
                  address));
}

TEST_F(WholeApp, ALaunchFallsBackToSaferSettingsAndAnEngineThatEndsClosesTheSession) {
    serve_phones({"modern"});
    const std::string address = phones->addresses.front();
    ASSERT_EQ(adb->run({"connect", address}), "connected to " + address);
    // Game over Wi-Fi tries game controllers, then standard input, then 30 fps: the engine
    // refuses the first rung.
    tools.set_scrcpy("reject", "--gamepad\n");
    start();

    ASSERT_TRUE(program->click("nav-game"));
    ASSERT_TRUE(program->click("start"));
    ASSERT_TRUE(program->wait_for("the fallback in the status line", [](const json& p) {
        return shows(p, "Session started after finding safer settings (attempt 2 of 3).") &&
               has_element(p, "stop");
    }));
    ASSERT_TRUE(program->wait_for("the tray title",
                                  [](const json& p) { return p["tray"]["title"] == "1"; }));

    ASSERT_TRUE(program->click("log-toggle"));
    tools.set_scrcpy("end", "");  // the session ends as when the phone goes away
    const std::string closed = fmt::format("Session for {} closed.", address);
    ASSERT_TRUE(program->wait_for("the session to end", [&](const json& p) {
        return shows(p, closed) && !has_element(p, "stop") && !shows(p, "Live", "dev-" + address) &&
               p["tray"]["title"].is_null();
    }));
    auto lines = texts_of(program->probe(), "log-scroll");
    EXPECT_EQ(std::ranges::count(lines, closed), 1);
    EXPECT_TRUE(std::ranges::any_of(
        lines, [](const std::string& l) { return l.starts_with("Attempt 2/3: "); }));
    EXPECT_TRUE(program->running());
}

// A failed launch opens the session log card, and the root view then asks for a frame on every
// pass of its loop; a frame that would show what the window shows already is not painted.
TEST_F(WholeApp, AFailedLaunchWithItsLogOpenPaintsNothingWhileNothingChanges) {
    add_phone(tools, "R58M1234");
    tools.set_scrcpy("mode", "exit");
    tools.set_scrcpy("exit-code", "1");
    start();
    ASSERT_TRUE(program->click("start"));
    ASSERT_TRUE(program->wait_for("the failure, its log open", [](const json& p) {
        return has_element(p, "log-scroll") && clickable(p, "start");
    }));

    // Quiet: no frame painted for two seconds, about a dozen passes of the loop.
    long frames = -1;
    auto since = std::chrono::steady_clock::now();
    EXPECT_TRUE(program->wait_for(
        "two seconds without a frame",
        [&](const json& p) {
            auto now = std::chrono::steady_clock::now();
            if (p.value("frames", 0L) != frames) {
                frames = p.value("frames", 0L);
                since = now;
            }
            return now - since >= std::chrono::seconds(2);
        },
        std::chrono::seconds(30)));
    EXPECT_TRUE(has_element(program->probe(), "log-scroll"));
}
