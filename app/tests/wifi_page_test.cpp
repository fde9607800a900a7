// The Wi-Fi page: its cards for each state of the root view, the "Connected" rules, what typed
// input does, the jobs its buttons start (against the fake adb), the QR pairing it keeps open,
// and pictures.
#include <gtest/gtest.h>

#include <algorithm>

#include "page_fixture.hpp"
#include "page_support.hpp"
#include "paths.hpp"
#include "prefs.hpp"
#include "text_input.hpp"

namespace {

namespace fs = std::filesystem;
namespace kt = kit::testing;
using page_support::shows;

const DeviceInfo usb_phone{.serial = "R58M", .state = "device", .model = "Galaxy_S23"};
const DeviceInfo usb_unauthorized{.serial = "UNAUTH1", .state = "unauthorized"};
const DeviceInfo wifi_offline{.serial = "192.168.1.50:5555", .state = "offline", .wireless = true};
// The serial starts with "adb-ABC123-xyz", the instance name later given to a discovered entry.
// That match is what makes its found row read "Connected".
const DeviceInfo wifi_paired{.serial = "adb-ABC123-xyz._adb-tls-connect._tcp",
                             .state = "device",
                             .model = "Pixel_8",
                             .wireless = true};

// The helpers draw the page again on every call, so a test sees a state change only in a page
// drawn after it.
class WifiPage : public PageTest {
protected:
    // Most tests draw the pairing-code body: the QR body would open a pairing job.
    void SetUp() override {
        PageTest::SetUp();
        // Runs after the base setup. Tests that need the QR body set Qr again before their first
        // page().
        view->pair_method = PairMethod::Code;
    }

    // page() builds a fresh element tree each time. click() draws one and reports whether the
    // element with that id took the click; tests read false as a disabled control.
    kit::Element page() { return view->wireless_page(*window, app); }
    bool click(const kit::ElementId& id) { return kt::click(page(), id, app); }

    // Holds the Wi-Fi slot with a job that has not answered yet.
    void occupy_wifi_slot() {
        // The sender is kept in the fixture and nothing sends on it, so wifi_task stays unanswered
        // and the buttons that need the slot stay busy.
        auto channel = std::make_shared<tasks::Channel<WifiOutcome>>();
        pending_sender.emplace(channel);
        view->wifi_task.emplace(channel);
    }
    // Waits for the page's Wi-Fi job and empties the slot, as tick would.
    TaskPoll<WifiOutcome> finish_wifi_job() {
        // Starts as Pending, so a wait that times out hands back a pending poll after EXPECT_TRUE
        // has recorded the failure.
        TaskPoll<WifiOutcome> result{typename TaskPoll<WifiOutcome>::Pending{}};
        EXPECT_TRUE(wait_until([&] {
            result = view->wifi_task->poll();
            return !result.pending();
        }));
        // Empties the slot itself because no tick runs here. Loops that click one job button after
        // another rely on this to find the slot free.
        view->wifi_task.reset();
        return result;
    }
    // Types `address` into the address card, clicks Connect and waits for the job.
    TaskPoll<WifiOutcome> connect_typed(const std::string& address) {
        // Draws once so connect_input exists before its text is set.
        page();
        view->connect_input->set_text(address);
        // The click draws the page again, so the button sees the text just typed.
        if (click("connect")) return finish_wifi_job();
        ADD_FAILURE() << "Connect took no click";
        // A pending poll, so the caller's later failed() or done() checks find nothing.
        return TaskPoll<WifiOutcome>{typename TaskPoll<WifiOutcome>::Pending{}};
    }
    // Matches a whole argument list, in order, against every call the fake adb has recorded.
    bool adb_was_run_with(const std::vector<std::string>& args) {
        auto calls = tools.adb_calls();
        return std::ranges::find(calls, args) != calls.end();
    }

    // Keeps the sending end of channels made by the tests open for the whole test.
    std::optional<tasks::Sender<WifiOutcome>> pending_sender;
};

TEST_F(WifiPage, WithNothingListedFoundOrRememberedEveryCardSaysSo) {
    // The QR body, so this one drawing covers every card, the pairing included.
    view->pair_method = PairMethod::Qr;
    auto drawn = page();
    for (const char* text :
         {"Wi-Fi", "Mirror without a cable on the same network.",
          "Pair a phone (Android 11 and newer)", "Found on your network",
          "Looking for phones with Wireless debugging turned on…",
          "Connect with IP address and port",
          "Plug a phone in with USB to move it to Wi-Fi. Works on every Android version.",
          "No phones on Wi-Fi yet.", "Phones you connect over Wi-Fi are remembered here.",
          "Reconnect automatically", "Waiting for your phone to scan the code…"})
        EXPECT_TRUE(shows(drawn, text)) << text;
    EXPECT_FALSE(shows(drawn, "Connected"));
    // With no saved preferences the switch reads on.
    EXPECT_EQ(kt::switch_state(drawn, "sw-autoconnect"), true) << "no preferences yet: on";
    EXPECT_TRUE(view->qr) << "drawing the QR body opens a pairing";
    EXPECT_TRUE(view->connect_input);
    EXPECT_FALSE(view->pair_address_input) << "the code inputs come with the code body";
    EXPECT_FALSE(view->status_line());
}

TEST_F(WifiPage, PhonesGoToTheCardOfTheirConnection) {
    // One device of each kind at once, to check that each lands in exactly the card its row id
    // names.
    view->devices = {usb_phone, usb_unauthorized, wifi_offline, wifi_paired};
    auto drawn = page();
    struct Case {
        std::string id;
        bool present;
    };
    const Case cases[] = {
        {"tcp-R58M", true},
        {"tcp-UNAUTH1", false},  // not ready: in neither card
        {"disc-UNAUTH1", false},
        {"disc-192.168.1.50:5555", true},  // offline on Wi-Fi still listed
        {"tcp-192.168.1.50:5555", false},
        {"disc-adb-ABC123-xyz._adb-tls-connect._tcp", true},
        {"disc-R58M", false},
    };
    // Each id is checked both ways: present where it belongs and absent from the other card.
    for (const auto& c : cases) EXPECT_EQ(kt::find(drawn, c.id) != nullptr, c.present) << c.id;
    // The model is stored as "Galaxy_S23" and drawn with a space in place of the underscore.
    EXPECT_TRUE(shows(drawn, "Galaxy S23"));
    EXPECT_TRUE(shows(drawn, "Same Wi-Fi network as this computer."));
    EXPECT_TRUE(shows(drawn, "adb-ABC123-xyz._adb-tls-connect._tcp"))
        << "a Wi-Fi phone's help line is its serial";

    // The same serial in state "device" now gets a switch button, so it was the state, not the
    // serial, that kept it out before.
    view->devices = {DeviceInfo{.serial = "UNAUTH1", .state = "device"}};
    EXPECT_TRUE(kt::find(page(), "tcp-UNAUTH1")) << "allowed now";
}

TEST_F(WifiPage, ConnectedChipsFollowTheListedSerials) {
    // Each entry is an instance name, an address and a flag. Three are found on the network and
    // two addresses are remembered, one with a name and one without.
    view->discovered = {{"adb-ABC123-xyz", "192.168.1.60:37000", true},
                        {"other-name", "192.168.1.61:40000", true},
                        {"adb-NEW999-abc", "192.168.1.62:41000", true}};
    view->remembered.remember_wifi("192.168.1.43:5555", "Tablet");
    view->remembered.remember_wifi("192.168.1.42:5555", std::nullopt);
    struct Case {
        const char* name;
        std::vector<DeviceInfo> devices;
        std::vector<std::string> buttons;  // Connect buttons shown; the others show "Connected"
    };
    const std::vector<std::string> all{"mdns-192.168.1.60:37000", "mdns-192.168.1.61:40000",
                                       "mdns-192.168.1.62:41000", "rc-192.168.1.42:5555",
                                       "rc-192.168.1.43:5555"};
    // Case 2 marks .60 by the serial prefix, .61 by its exact serial and remembered .42 even
    // though it is offline. Only .62 and .43 keep a Connect button. Case 3 shows that ":55550"
    // does not count as ":5555", so the whole address must match.
    const Case cases[] = {
        {"nothing listed", {}, all},
        {"serial begins with the instance name, address listed, remembered address listed",
         {wifi_paired,
          {.serial = "192.168.1.61:40000", .state = "device", .wireless = true},
          {.serial = "192.168.1.42:5555", .state = "offline", .wireless = true}},
         {"mdns-192.168.1.62:41000", "rc-192.168.1.43:5555"}},
        {"remembered address only almost listed",
         {{.serial = "192.168.1.42:55550", .state = "device"}},
         all},
    };
    for (const auto& c : cases) {
        view->devices = c.devices;
        auto drawn = page();
        // Every id that has no Connect button must be matched by one "Connected" text, so the two
        // counts must agree.
        std::size_t chips = 0;
        for (const auto& id : all) {
            bool button = std::ranges::find(c.buttons, id) != c.buttons.end();
            EXPECT_EQ(kt::find(drawn, id) != nullptr, button) << c.name << ": " << id;
            chips += !button;
        }
        EXPECT_EQ(std::ranges::count(kt::texts(drawn), "Connected"), std::ptrdiff_t(chips))
            << c.name;
        // Forget buttons stay on remembered rows whether or not the phone is listed.
        for (const char* forget : {"rf-192.168.1.42:5555", "rf-192.168.1.43:5555"})
            EXPECT_TRUE(kt::find(drawn, forget)) << c.name << ": forget stays";
    }
    // After the loop the third case's devices remain. The found entry at .60 is titled by its host
    // with the port dropped, and the named remembered row shows its name.
    auto drawn = page();
    EXPECT_TRUE(shows(drawn, "Android phone at 192.168.1.60"));
    EXPECT_TRUE(shows(drawn, "Tablet"));
}

// Typed addresses are trimmed and get port 5555 when none is given. An empty address and ports 0
// and 70000 are refused without starting a job.
TEST_F(WifiPage, TypedAddressIsTrimmedOrRefused) {
    struct Case {
        const char* typed;
        std::optional<std::vector<std::string>> adb_call;  // none: refused, no job
    };
    const Case cases[] = {
        {"  192.168.1.42  ", std::vector<std::string>{"connect", "192.168.1.42:5555"}},
        {"", std::nullopt},
        {"192.168.1.42:0", std::nullopt},
        {"192.168.1.42:70000", std::nullopt},
    };
    page();  // creates the input
    for (const auto& c : cases) {
        // Cleared each round so a refused case sees its own message and an accepted case can check
        // that no message was set.
        view->status.reset();
        view->connect_input->set_text(c.typed);
        ASSERT_TRUE(click("connect")) << c.typed;
        // The input keeps exactly what was typed, spaces included; only the address passed to adb
        // is trimmed.
        EXPECT_EQ(view->connect_input->text(), c.typed) << "the input keeps its text";
        if (!c.adb_call) {
            EXPECT_FALSE(view->wifi_task) << c.typed;
            EXPECT_EQ(
                view->status,
                std::make_pair(false, std::string("Enter an address like 192.168.1.42:37123.")));
            auto line = page();
            EXPECT_TRUE(shows(line, "Enter an address like 192.168.1.42:37123."));
            // The first icon on the page is the alert, so the red status row is drawn above every
            // card.
            EXPECT_TRUE(kt::icons(line).at(0) == "triangle-alert")
                << "the red status row comes first";
            continue;
        }
        ASSERT_TRUE(view->wifi_task) << c.typed;
        EXPECT_FALSE(view->status);
        // Frees the slot before the next case's click.
        finish_wifi_job();
        EXPECT_TRUE(adb_was_run_with(*c.adb_call)) << c.typed;
    }
}

// The address needs a port and the code six digits. Case 3 has both wrong and shows the address
// message, so the address is checked first. Case 4 shows that spaces are trimmed around the
// address and removed inside the code.
TEST_F(WifiPage, PairingCodeChecksTheAddressFirst) {
    const std::string bad_address =
        "Enter the IP address and port from the pairing dialog, like 192.168.1.42:41234.";
    const std::string bad_code = "Enter the six-digit Wi-Fi pairing code shown on the phone.";
    struct Case {
        const char* address;
        const char* code;
        std::optional<std::string> error;  // none: the job starts
    };
    const Case cases[] = {
        {"192.168.1.42", "123456", bad_address},
        {"192.168.1.42:41234", "12345", bad_code},
        {"192.168.1.42", "12345", bad_address},
        {" 192.168.1.42:41234 ", "123 456", std::nullopt},
    };
    page();
    for (const auto& c : cases) {
        view->pair_address_input->set_text(c.address);
        view->pair_code_input->set_text(c.code);
        // The click is taken even when the input is refused; the refusal shows up in status.
        ASSERT_TRUE(click("pair-code"));
        if (c.error) {
            EXPECT_EQ(view->status, std::make_pair(false, *c.error)) << c.address << " " << c.code;
            EXPECT_FALSE(view->wifi_task);
            continue;
        }
        // A green status is set when the job starts, before any answer comes back.
        EXPECT_EQ(view->status,
                  std::make_pair(true, std::string("Pairing… keep the dialog open on the phone.")));
        ASSERT_TRUE(view->wifi_task);
        auto busy = page();
        EXPECT_TRUE(shows(busy, "Pairing…"));
        // The pair-code button takes no click while the pairing job holds the slot.
        EXPECT_FALSE(kt::click(busy, "pair-code", app)) << "disabled while pairing";
        finish_wifi_job();
        EXPECT_TRUE(adb_was_run_with({"pair", "192.168.1.42:41234", "123456"}));
    }
}

TEST_F(WifiPage, WhileAWifiJobRunsOnlyNewCodeAndForgetWork) {
    view->devices = {usb_phone, wifi_offline};
    view->discovered = {{"adb-NEW999-abc", "192.168.1.62:41000", true}};
    // The slot stays busy for both rounds because no one answers it.
    occupy_wifi_slot();
    for (PairMethod method : {PairMethod::Code, PairMethod::Qr}) {
        // Remembered again each round, since the previous round's forget emptied the list.
        view->remembered.remember_wifi("192.168.1.43:5555", std::nullopt);
        view->pair_method = method;
        auto drawn = page();
        struct Case {
            std::string id;
            bool works;
        };
        // Every button that starts a Wi-Fi job refuses. Forget works because it starts no job, and
        // on the QR body "qr-new" works because the QR pairing is not held in this slot.
        std::vector<Case> cases = {{"connect", false},
                                   {"mdns-192.168.1.62:41000", false},
                                   {"tcp-R58M", false},
                                   {"disc-192.168.1.50:5555", false},
                                   {"rc-192.168.1.43:5555", false},
                                   {"rf-192.168.1.43:5555", true}};
        if (method == PairMethod::Code) cases.push_back({"pair-code", false});
        else cases.push_back({"qr-new", true});
        EXPECT_TRUE(shows(drawn, "Connecting…"));
        // "Pairing…" appears only on the code body, where the pair-code button lives.
        EXPECT_EQ(shows(drawn, "Pairing…"), method == PairMethod::Code);
        for (const auto& c : cases) {
            ASSERT_TRUE(kt::find(drawn, c.id)) << c.id;
            EXPECT_EQ(kt::click(drawn, c.id, app), c.works) << c.id;
        }
        EXPECT_TRUE(view->remembered.wifi.empty()) << "forgotten";
    }
}

TEST_F(WifiPage, EachJobButtonStartsItsJob) {
    // The Wi-Fi device is ready here, so its row has a Disconnect button.
    view->devices = {usb_phone,
                     {.serial = "192.168.1.50:5555", .state = "device", .wireless = true}};
    view->discovered = {{"adb-NEW999-abc", "192.168.1.62:41000", true}};
    view->remembered.remember_wifi("192.168.1.43:5555", "Tablet");
    // The button used says what runs; the address card's says "Connecting…" whichever it was.
    struct Case {
        std::string id;
        std::vector<std::string> adb_call;
        std::string busy;
    };
    // Each case gives the button, the first adb call its job makes and its busy label. Switching
    // to Wi-Fi starts with a shell "ip route" on the USB serial, and the others pass the address
    // to connect or disconnect.
    const Case cases[] = {
        {"tcp-R58M", {"-s", "R58M", "shell", "ip", "route"}, "Switching to Wi-Fi…"},
        {"mdns-192.168.1.62:41000", {"connect", "192.168.1.62:41000"}, "Connecting…"},
        {"rc-192.168.1.43:5555", {"connect", "192.168.1.43:5555"}, "Connecting…"},
        {"disc-192.168.1.50:5555", {"disconnect", "192.168.1.50:5555"}, "Disconnecting…"},
    };
    const std::pair<const char*, const char*> idle[] = {{"tcp-R58M", "Switch to Wi-Fi"},
                                                        {"mdns-192.168.1.62:41000", "Connect"},
                                                        {"rc-192.168.1.43:5555", "Connect"},
                                                        {"disc-192.168.1.50:5555", "Disconnect"}};
    for (const auto& c : cases) {
        // requests() must grow with each click, so every job button counts as a new request.
        auto requests = view->requests();
        ASSERT_TRUE(click(c.id)) << c.id;
        ASSERT_TRUE(view->wifi_task) << c.id;
        EXPECT_GT(view->requests(), requests) << c.id;
        auto busy = page();
        // Only the clicked button shows its busy label; every other job button keeps its idle
        // label while the job runs.
        for (auto [id, label] : idle)
            EXPECT_EQ(kt::texts(element(busy, id)),
                      std::vector<std::string>{id == c.id ? c.busy : label})
                << c.id;
        EXPECT_EQ(kt::texts(element(busy, "connect")), std::vector<std::string>{"Connecting…"})
            << c.id;
        // Must finish before the next case, or its click would find the slot busy.
        finish_wifi_job();
        EXPECT_TRUE(adb_was_run_with(c.adb_call)) << c.id;
    }
    // The address is kept in disconnected once its disconnect has been clicked.
    EXPECT_TRUE(view->disconnected.contains("192.168.1.50:5555"));
}

// A result shows where the user looks: the page scrolled down to the control used, its result
// in the status line above is brought into view, at the smallest and the usual size.
TEST_F(WifiPage, AResultIsBroughtIntoView) {
    // The window draws the Wi-Fi page, so the rendered-window helpers below see this page.
    view->page = Page::Wifi;
    view->last_refresh = clock;  // the clock stands still: no listing replaces the phones
    view->devices = {usb_phone,
                     {.serial = "192.168.1.50:5555", .state = "device", .wireless = true}};
    view->remembered.remember_wifi("192.168.1.43:5555", "Tablet");
    struct Case {
        float width, height;
        std::string control;
        std::optional<std::string> message;  // none: the job's own
    };
    // The small window refuses the typed address and shows the address message. The others run a
    // real job and keep whatever message that job sets.
    const Case cases[] = {
        {860, 560, "connect", "Enter an address like 192.168.1.42:37123."},
        {1120, 780, "tcp-R58M", std::nullopt},
        {1120, 780, "disc-192.168.1.50:5555", std::nullopt},
        {1120, 780, "rc-192.168.1.43:5555", std::nullopt},
    };
    for (const auto& c : cases) {
        window->resize(c.width, c.height);
        // Cleared so the assertion after the click sees only this click's result.
        view->status.reset();
        laid("connect");
        // Port 0 is refused, so in the first case Connect answers at once with the address message
        // and starts no job.
        view->connect_input->set_text("192.168.1.42:0");
        // Scrolls all the way up first, so the next scroll, measured from the top, leaves the
        // control about 150 px below the view's top edge.
        wheel_over("content", -5000);
        wheel_over("content", laid(c.control).box.y - 150);  // the control near the top
        ASSERT_TRUE(kt::shows_whole(*window, c.control)) << c.control;
        // Makes sure the page is really scrolled down, so the status line above was out of view
        // before the click.
        ASSERT_GT(laid("content").scroll_y, 150) << c.control;
        ASSERT_TRUE(kt::click_shown(*window, c.control)) << c.control;
        // Ticks until the page itself empties the slot, as it does when the job answers.
        if (view->wifi_task) tick_until([&] { return !view->wifi_task; });
        ASSERT_TRUE(view->status) << c.control;
        // Renders again so the scroll that brings the status line into view has been laid out
        // before it is checked.
        window->render_now();
        EXPECT_TRUE(kt::shows_whole(*window, "status")) << c.control;
        if (c.message) {
            EXPECT_EQ(view->status->second, *c.message);
        }
    }
    // The loop's last case leaves the window at 1120x780, which is the size the picture's name
    // records.
    auto path = kt::output_dir() / "wifi-result-brought-into-view-1120x780.png";
    EXPECT_TRUE(window->save_png(path));
}

// A Connect to an address where no phone answers, which adb then lists offline, leaves no phone
// behind: nothing under "Phones on Wi-Fi" nor in the sidebar.
TEST_F(WifiPage, AFailedConnectLeavesNoPhoneBehind) {
    // The fake adb answers connect by listing the address offline, not by refusing it.
    tools.set_adb("connect", "10.0.0.6:5555\toffline\n");
    // No port is typed, so 5555 is added, as the message shows.
    auto failed = connect_typed("10.0.0.6");
    ASSERT_TRUE(failed.failed());
    EXPECT_EQ(*failed.failed(),
              "failed to connect to 10.0.0.6:5555. On Android 11 and newer, pair the phone first "
              "with the QR code or pairing code above.");
    // The listing that follows finds no phone. The offline address from the connect is not kept,
    // on the page or in the sidebar frame.
    run_listing();
    EXPECT_TRUE(view->devices.empty());
    EXPECT_TRUE(shows(page(), "No phones on Wi-Fi yet."));
    EXPECT_FALSE(kt::find(frame(), "dev-10.0.0.6:5555"));
}

TEST_F(WifiPage, DisconnectIsRememberedEvenWhenItFails) {
    // Listed only in the view, so the fake adb has no such device to disconnect.
    view->devices = {wifi_offline};  // the fake adb does not know it: the disconnect fails
    ASSERT_TRUE(click("disc-192.168.1.50:5555"));
    // Recorded at the click, before the job answers, and kept after the job fails.
    EXPECT_TRUE(view->disconnected.contains("192.168.1.50:5555"));
    EXPECT_TRUE(finish_wifi_job().failed());
    EXPECT_TRUE(view->disconnected.contains("192.168.1.50:5555"));
}

TEST_F(WifiPage, ForgetDropsTheRowAndSavesButKeepsThePhoneConnected) {
    view->devices = {{.serial = "192.168.1.42:5555", .state = "device", .wireless = true}};
    view->remembered.remember_wifi("192.168.1.42:5555", std::nullopt);
    view->remembered.remember_wifi("192.168.1.43:5555", "Tablet");
    // Saved first, so the store holds both addresses and the later load shows what the forget
    // click wrote.
    view->save_remembered();
    ASSERT_TRUE(click("rf-192.168.1.42:5555"));
    auto drawn = page();
    EXPECT_FALSE(kt::find(drawn, "rf-192.168.1.42:5555"));
    EXPECT_TRUE(kt::find(drawn, "disc-192.168.1.42:5555")) << "still on Wi-Fi";
    EXPECT_FALSE(view->wifi_task) << "no job";
    // Forget starts no job and does not add the address to disconnected, so the phone stays
    // connected.
    EXPECT_TRUE(view->disconnected.empty());
    auto store = RememberedStore::standard();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->load(), view->remembered);
    EXPECT_EQ(view->remembered.wifi.size(), 1u);
}

TEST_F(WifiPage, AutoConnectSwitchSavesAndReconnectsWhenTurnedOn) {
    view->remembered.remember_wifi("192.168.1.43:5555", std::nullopt);
    struct Case {
        bool on;
        std::set<std::string> disconnected;
        bool reconnects;
        const char* file;
    };
    // Off starts nothing. On starts a reconnect only when the remembered address is not in
    // disconnected. The whole prefs file is checked each time.
    const Case cases[] = {
        {false, {}, false, R"({"menu_bar":true,"auto_connect":false})"},
        {true, {"192.168.1.43:5555"}, false, R"({"menu_bar":true,"auto_connect":true})"},
        {true, {}, true, R"({"menu_bar":true,"auto_connect":true})"},
    };
    for (const auto& c : cases) {
        // The preference is set to the opposite value first, so the toggle always turns the switch
        // to c.on.
        app.set_global(Prefs{.menu_bar = true, .auto_connect = !c.on});
        view->disconnected = c.disconnected;
        // Cleared so has_value reflects only this toggle.
        view->reconnect_task.reset();
        ASSERT_TRUE(kt::toggle(page(), "sw-autoconnect", app));
        EXPECT_EQ(prefs::current(app).auto_connect, c.on);
        EXPECT_EQ(kt::switch_state(page(), "sw-autoconnect"), c.on);
        EXPECT_EQ(test_support::read_file(*paths::data_dir() / "prefs.json"), c.file);
        EXPECT_EQ(view->reconnect_task.has_value(), c.reconnects);
    }
    // Waits for the reconnect job started by the last case to end before the test finishes.
    tick_until([&] { return !view->reconnect_task; });
}

TEST_F(WifiPage, PairingMethodChoiceOpensAndEndsTheQrPairing) {
    view->pair_method = PairMethod::Qr;
    page();
    ASSERT_TRUE(view->qr);
    // The cancel flag is shared with the pairing job. Holding this copy lets the test see it set
    // after the pairing is gone.
    auto first = view->qr->cancel;

    // Option 1 is the code method and option 0 the QR method, as the checks that follow show.
    ASSERT_TRUE(kt::choose(page(), "pair-method", 1, app));
    EXPECT_EQ(view->pair_method, PairMethod::Code);
    EXPECT_FALSE(view->qr);
    // Dropping the QR body sets its pairing's cancel flag.
    EXPECT_TRUE(*first) << "its job is cancelled";
    auto drawn = page();
    EXPECT_TRUE(view->pair_address_input && view->pair_code_input);
    EXPECT_TRUE(kt::find(drawn, "pair-code"));
    EXPECT_FALSE(kt::find(drawn, "qr-new"));

    ASSERT_TRUE(kt::choose(page(), "pair-method", 0, app));
    ASSERT_TRUE(view->qr);
    auto second = view->qr->cancel;
    // A new pairing has a new cancel flag, so comparing the flags tells whether a new code was
    // made.
    EXPECT_NE(second, first) << "a new code";
    ASSERT_TRUE(kt::choose(page(), "pair-method", 0, app));
    EXPECT_EQ(view->qr->cancel, second) << "choosing QR again keeps the open pairing";
    EXPECT_FALSE(*second);

    // Leaving the page cancels the open pairing, and coming back opens another one.
    view->set_page(Page::Doctor);
    EXPECT_TRUE(*second) << "leaving the page ends the pairing";
    view->set_page(Page::Wifi);
    ASSERT_TRUE(view->qr);
    EXPECT_NE(view->qr->cancel, second) << "coming back shows a new code";
    EXPECT_TRUE(kt::find(page(), "qr-new"));
}

// Debian's adb (29) knows neither pair nor mdns: the pair card says so once, in place of a code
// that could never be scanned, and that adb is not asked again until another one is found.
TEST_F(WifiPage, AnAdbThatCannotPairIsToldOnceAndAskedNoMore) {
    const std::string sentence =
        "Pairing phones and finding them on the network need adb from Android platform-tools 30 or "
        "newer. Connecting with IP address and port works with this adb.";
    // Counts the "mdns services" calls, which is how the test tells whether this adb was asked
    // again.
    const auto mdns_calls = [&] {
        return std::ranges::count(tools.adb_calls(), std::vector<std::string>{"mdns", "services"});
    };
    // Moves the clock past the browse interval, ticks once to start a discovery and waits for that
    // job to end.
    const auto discover = [&] {
        advance(std::chrono::seconds(4));
        tick();
        tick_until([&] { return !view->mdns_task; });
    };
    tools.set_adb("version", "29.0.6-debian");
    view->pair_method = PairMethod::Qr;
    // Listings are put an hour ahead so no listing runs among the ticks below.
    view->last_refresh = clock + std::chrono::hours(1);  // no listings in these passes
    view->last_browse = clock;                           // the QR pairing answers first
    view->set_page(Page::Wifi);
    ASSERT_TRUE(view->qr);
    // The QR pairing asks this adb and fails. Its error is what makes the page give up on pairing.
    tick_until([&] { return view->qr->error.has_value(); });
    // The QR, method-choice and pair-code controls are all gone, and a single sentence takes their
    // place.
    for (auto drawn = page(); const char* gone : {"qr-new", "pair-method", "pair-code"})
        EXPECT_FALSE(kt::find(drawn, gone)) << gone;
    EXPECT_EQ(kt::texts(element(page(), "pair-unavailable")), std::vector<std::string>{sentence});

    discover();
    EXPECT_FALSE(view->qr);
    // One call from the QR pairing and one from the first discovery. After that the count stays at
    // 2.
    EXPECT_EQ(mdns_calls(), 2) << "the QR pairing and one discovery";
    EXPECT_EQ(std::ranges::count(kt::texts(page()), sentence), 1) << "said once";

    // More rounds, the other method, leaving and coming back: that adb is not asked again.
    discover();
    view->pair_method = PairMethod::Code;
    EXPECT_TRUE(kt::find(page(), "pair-unavailable"));
    EXPECT_FALSE(kt::find(page(), "pair-code"));
    view->pair_method = PairMethod::Qr;
    view->set_page(Page::Doctor);
    view->set_page(Page::Wifi);
    EXPECT_FALSE(view->qr);
    discover();
    EXPECT_EQ(mdns_calls(), 2);
    // Nothing looks for phones, and nothing on the page pairs.
    for (const char* gone :
         {"Found on your network", "Looking for phones with Wireless debugging turned on…"})
        EXPECT_FALSE(shows(page(), gone)) << gone;
    tools.set_adb("connect", "10.0.0.2:5555\tok\n");
    auto refused = connect_typed("10.0.0.3:5555");
    ASSERT_TRUE(refused.failed());
    EXPECT_EQ(*refused.failed(),
              "failed to connect to '10.0.0.3:5555': Connection refused. On Android 11 and newer, "
              "pair the phone first: that needs adb from Android platform-tools 30 or newer.");
    auto connected = connect_typed("10.0.0.2:5555");
    ASSERT_TRUE(connected.done()) << "connecting by address works with this adb";
    EXPECT_EQ(connected.done()->message, "Connected to 10.0.0.2:5555.");

    // A newer adb found first: asked, and a code to scan comes back.
    tools.set_adb("version", "35.0.2");
    // Puts a copy of the fake adb in the data dir's runtime folder, so the newer version is found
    // at another path.
    fs::create_directories(*paths::data_dir() / "runtime");
    fs::copy_file(test_support::fake_bin_dir() / "adb", *paths::data_dir() / "runtime/adb");
    discover();
    // Dumps every recorded adb call if the count is wrong.
    EXPECT_EQ(mdns_calls(), 3) << nlohmann::json(tools.adb_calls()).dump();
    auto drawn = page();
    EXPECT_TRUE(kt::find(drawn, "qr-new"));
    EXPECT_FALSE(kt::find(drawn, "pair-unavailable"));
    EXPECT_TRUE(shows(drawn, "Found on your network"));
    EXPECT_TRUE(view->qr);
}

// Without adb nothing pairs or looks for phones, as with an adb that cannot: no code to scan
// (an open one is dropped), no card that waits for phones, and the pair card says why. Once adb
// is found again a fresh code comes back.
TEST_F(WifiPage, WithoutAdbNothingPairsOrWaitsForPhones) {
    view->pair_method = PairMethod::Qr;
    view->page = Page::Wifi;
    // An open code whose pairing has not answered; no job runs beside the test.
    auto channel = std::make_shared<tasks::Channel<WifiOutcome>>();
    pending_sender.emplace(channel);
    // Builds an open QR pairing by hand, with its modules made from a fixed string, an unset
    // cancel flag and a handle whose sender is held above.
    view->qr.emplace(qr_modules("WIFI:T:ADB;S:x;P:y;;"), std::make_shared<std::atomic<bool>>(false),
                     TaskHandle<WifiOutcome>(channel));
    // Browsing is put an hour ahead so no discovery runs during the test.
    view->last_browse = clock + std::chrono::hours(1);  // no discovery beside the test
    {
        // With PATH pointing nowhere, adb cannot be found inside this block; PATH comes back when
        // the block ends.
        test_support::ScopedEnv path("PATH", "/nonexistent");
        run_listing();
        EXPECT_FALSE(view->qr) << "the open code is dropped";
        // Leaving and coming back does not open a new pairing while adb is missing.
        view->set_page(Page::Mirror);
        view->set_page(Page::Wifi);
        auto drawn = page();
        EXPECT_FALSE(view->qr) << "nor is another opened";
        for (const char* gone : {"qr-new", "pair-method", "pair-code"})
            EXPECT_FALSE(kt::find(drawn, gone)) << gone;
        EXPECT_EQ(kt::texts(element(drawn, "pair-unavailable")),
                  std::vector<std::string>{"adb was not found. Open Doctor for help."});
        for (const char* gone :
             {"Found on your network", "Looking for phones with Wireless debugging turned on…",
              "Pocketglass pairs and connects by itself. The code works for 3 "
              "minutes."})
            EXPECT_FALSE(shows(drawn, gone)) << gone;
        EXPECT_TRUE(shows(drawn, "Connect with IP address and port"));
        EXPECT_TRUE(page_support::shoot(view, app, Page::Wifi, "wifi-page-no-adb", 1100));
    }
    // With PATH restored, this listing finds adb again, and the next drawing opens a fresh
    // pairing.
    run_listing();
    auto drawn = page();
    EXPECT_TRUE(view->qr);
    EXPECT_TRUE(kt::find(drawn, "qr-new"));
    EXPECT_FALSE(kt::find(drawn, "pair-unavailable"));
    EXPECT_TRUE(shows(drawn, "Found on your network"));
}

TEST_F(WifiPage, NewCodeReplacesAFailedPairing) {
    view->pair_method = PairMethod::Qr;
    page();
    auto failed = view->qr->cancel;
    const std::string expired =
        "The QR code expired before it was scanned. Make a new one and scan it within 3 minutes.";
    // Sets a pairing error and an unrelated status by hand, so the test can check that "qr-new"
    // clears both.
    view->qr->error = expired;
    view->status = {false, "Something else went wrong."};
    auto drawn = page();
    EXPECT_TRUE(shows(drawn, expired));
    EXPECT_FALSE(shows(drawn, "Waiting for your phone to scan the code…"));
    // The failed pairing still lays out to something at 860 px wide.
    EXPECT_FALSE(kt::lay_out(drawn, 860, 2000).children.empty());

    ASSERT_TRUE(kt::click(drawn, "qr-new", app));
    // The replaced pairing's cancel flag is set.
    EXPECT_TRUE(*failed);
    EXPECT_FALSE(view->qr->error);
    EXPECT_FALSE(view->status);
    drawn = page();
    EXPECT_TRUE(shows(drawn, "Waiting for your phone to scan the code…"));
    EXPECT_FALSE(shows(drawn, expired));
}

// Text typed into the three inputs must survive both method switches and a trip to another page.
TEST_F(WifiPage, TypedTextSurvivesMethodAndPageChanges) {
    page();
    view->pair_address_input->set_text("192.168.1.42:41234");
    view->pair_code_input->set_text("123456");
    view->connect_input->set_text("192.168.1.42:37123");
    // The input handles are copied so the test can check later that the same inputs come back, not
    // just the same text.
    auto inputs = std::vector{view->connect_input, view->pair_address_input, view->pair_code_input};
    ASSERT_TRUE(kt::choose(page(), "pair-method", 0, app));
    view->set_page(Page::Settings);
    view->set_page(Page::Wifi);
    ASSERT_TRUE(kt::choose(page(), "pair-method", 1, app));
    page();
    // Compares the handles themselves, so new inputs holding equal text would not pass.
    EXPECT_EQ(std::vector({view->connect_input, view->pair_address_input, view->pair_code_input}),
              inputs);
    EXPECT_EQ(view->connect_input->text(), "192.168.1.42:37123");
    EXPECT_EQ(view->pair_address_input->text(), "192.168.1.42:41234");
    EXPECT_EQ(view->pair_code_input->text(), "123456");
}

// The first laid-out box painted white: the QR panel.
const kit::LayoutNode* white_panel(const kit::LayoutNode& node) {
    if (node.style.background == kit::Background(kit::white())) return &node;
    for (const auto& child : node.children)
        if (const auto* found = white_panel(child)) return found;
    return nullptr;
}

// The panel is 5 px per module plus four modules of margin on each side. For example, 25 modules
// give (25 + 8) × 5 = 165 px, and the real code is checked with the same rule.
TEST_F(WifiPage, QrPanelIsFivePixelsPerModule) {
    view->pair_method = PairMethod::Qr;
    page();
    ASSERT_FALSE(view->qr->modules.empty());
    struct Case {
        std::size_t modules;
        float panel;
    };
    for (Case c :
         {Case{25, 165}, Case{view->qr->modules.size(), (view->qr->modules.size() + 8) * 5.0f}}) {
        // Fills the grid with n × n modules, all set, so only the size changes between cases.
        view->qr->modules.assign(c.modules, std::vector<bool>(c.modules, true));
        auto drawn = page();
        auto laid = kt::lay_out(drawn, 804, 3000);
        const auto* panel = white_panel(laid);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->box.w, c.panel);
        EXPECT_EQ(panel->box.h, c.panel);
    }
}

TEST_F(WifiPage, Pictures) {
    // Default preferences, so each picture shows the switch in its default state.
    app.set_global(Prefs{});
    view->devices = {usb_phone, wifi_paired, wifi_offline};
    view->discovered = {{"adb-ABC123-xyz", "192.168.1.60:37000", true},
                        {"adb-NEW999-abc", "192.168.1.62:41000", true}};
    view->remembered.remember_wifi("192.168.1.50:5555", "Living-room tablet");
    view->remembered.remember_wifi("192.168.1.77:5555", std::nullopt);
    // A green status, so the pictures show the success row above the cards.
    view->status = {true, "Connected over Wi-Fi at 192.168.1.77:5555. You can unplug the cable."};
    for (PairMethod method : {PairMethod::Qr, PairMethod::Code}) {
        view->pair_method = method;
        auto name = method == PairMethod::Qr ? "wifi-page" : "wifi-page-code";
        EXPECT_TRUE(page_support::shoot(view, app, Page::Wifi, name, 1350));
    }
    // Marks the adb as one without pairing and clears what was found, so the last picture shows
    // the card for an adb that cannot pair.
    view->adb_without_pairing = ToolStamp{.path = "/usr/bin/adb"};
    view->discovered.clear();
    EXPECT_TRUE(page_support::shoot(view, app, Page::Wifi, "wifi-page-old-adb", 1350));
}

}  // namespace
