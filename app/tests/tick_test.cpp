// `Pocketglass::tick` against the fake adb and a manual clock: listings, selection, automatic
// starts, the start queue, Wi-Fi, QR and reconnect outcomes, battery reads, discovery and the
// session lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include "prefs.hpp"
#include "root_view_fixture.hpp"
#include "wait.hpp"

using namespace std::chrono_literals;
using test_support::write_file;

namespace {

// Counts the log lines that contain the fragment anywhere in them, so a test can check that a
// message was logged exactly once and not merely that it appeared.
std::size_t count_lines(const Log& log, std::string_view fragment) {
    auto lines = log.lines();
    return std::ranges::count_if(
        lines, [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

// A task that holds its outcome until `release` is raised.
template <class T>
TaskHandle<T> held_task(std::shared_ptr<std::atomic<bool>> release, tasks::Outcome<T> outcome) {
    // The lambda holds its own copy of the shared flag, so the test and the task watch the same
    // atomic. The task's worker waits in wait_until until the test stores true, then returns the
    // prepared outcome unchanged.
    return tasks::spawn([release, outcome = std::move(outcome)] {
        wait_until([&] { return release->load(); });
        return outcome;
    });
}

template <class T>
TaskHandle<T> ready_task(tasks::Outcome<T> outcome) {
    // The flag starts raised, so nothing holds the task. Its outcome still comes back through a
    // spawned task, which is why the tests wait for it with tick_until instead of expecting it on
    // the first pass.
    return held_task(std::make_shared<std::atomic<bool>>(true), std::move(outcome));
}

class Tick : public RootViewTest {
protected:
    // The fake adb answers `devices -l` from files under commands that are named after that
    // argument string. Here it prints the text on stderr and exits with status 1, which the view
    // treats as a failed listing.
    void fail_listing(const std::string& text) {
        write_file(tools.adb_dir() / "commands" / "devices -l.err", text + "\n");
        write_file(tools.adb_dir() / "commands" / "devices -l.exit", "1\n");
    }
    // Replaces every phone the fake adb lists. Removing the commands directory also drops any
    // failure that fail_listing set up. Each pair is then added as a serial and its adb state.
    void set_phones(const std::vector<std::pair<std::string, std::string>>& phones) {
        std::filesystem::remove(tools.adb_dir() / "devices");
        std::filesystem::remove_all(tools.adb_dir() / "commands");
        for (const auto& [serial, state] : phones) tools.add_phone(serial, state);
    }
    // Caching a profile for the serial makes tick treat the phone as already inspected, so only
    // listings run against the fake adb.
    void know_profile(const std::string& serial) {
        view->profiles.insert_or_assign(serial, DeviceProfile{.serial = serial, .model = "M"});
    }
};

TEST_F(Tick, ListingThatFailsTwiceWithTheSameTextChangesNothingTheSecondTime) {
    set_phones({{"A1", "device"}});
    know_profile("A1");  // no inspection runs beside the listings
    run_listing();
    ASSERT_EQ(view->selected, "A1");

    fail_listing("error: first failure");
    run_listing();
    ASSERT_TRUE(view->device_error.has_value());
    EXPECT_TRUE(view->devices.empty());
    EXPECT_EQ(view->selected, "A1") << "a failed listing keeps the selection";
    auto first = *view->device_error;

    // requests() counts the view's re-render requests. Reading it after the first failure isolates
    // what the repeated failure does: the same text must leave it unchanged, and new text must
    // raise it.
    auto before = view->requests();
    run_listing();
    EXPECT_EQ(view->device_error, first);
    EXPECT_EQ(view->requests(), before) << "the same failure text asks for no re-render";

    fail_listing("error: second failure");
    run_listing();
    EXPECT_NE(view->device_error, first);
    EXPECT_GT(view->requests(), before);
}

// The boundary is strict. At exactly listed + 2 s nothing starts. One millisecond later,
// last_refresh moves to the current clock and a devices_task starts, and tick_until drains that
// task before the test ends.
TEST_F(Tick, AListingStartsOnlyWhenMoreThanTwoSecondsHavePassed) {
    set_phones({{"A1", "device"}});
    know_profile("A1");  // no inspection runs beside the listings
    run_listing();
    const Instant listed = *view->last_refresh;

    clock = listed + 2s;
    tick();
    EXPECT_EQ(view->last_refresh, listed) << "exactly 2 s starts no listing";
    EXPECT_FALSE(view->devices_task);

    clock = listed + 2s + 1ms;
    tick();
    EXPECT_EQ(view->last_refresh, clock);
    tick_until([&] { return !view->devices_task; });
}

// Each case starts with S listed alone and selected, then lists `after`. S stays selected if it is
// still listed in any state. Otherwise the first phone in "device" state is chosen, then the first
// phone listed at all. With no phones, the selection empties.
TEST_F(Tick, SelectionMovesWhenTheSelectedPhoneGoesAway) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> after;
        std::optional<std::string> selected;
    };
    const Case cases[] = {
        {"still listed", {{"B", "device"}, {"S", "offline"}}, "S"},
        {"first ready", {{"C", "offline"}, {"D", "device"}}, "D"},
        {"first listed", {{"E", "unauthorized"}, {"F", "offline"}}, "E"},
        {"none", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_phones({{"S", "device"}});
        run_listing();
        ASSERT_EQ(view->selected, "S");
        set_phones(c.after);
        run_listing();
        EXPECT_EQ(view->selected, c.selected);
    }
}

// Wi-Fi addresses are reused: a listing that names another model or device at a known serial
// is another phone, inspected afresh; the same phone coming back, or listed without names while
// it is not ready, keeps what was learned of it.
TEST_F(Tick, AnotherPhoneAtAKnownSerialIsInspectedAfresh) {
    // A loopback address stands for a Wi-Fi serial that two different phones can take in turn.
    const std::string serial = "127.0.0.1:5555";
    struct Phone {
        const char* pairs;
        const char* model;
        const char* brand;
        const char* sdk;
    };
    const Phone pixel{"product:cheetah model:Pixel_7_Pro device:cheetah", "Pixel 7 Pro", "google",
                      "34"};
    const Phone galaxy{"product:a10dd model:Galaxy_A10 device:a10", "Galaxy A10", "samsung", "29"};
    // Serves one phone at the serial. Its name pairs appear in the listing only in "device" state,
    // so an offline listing carries none. The props are always set, so any inspection reads this
    // phone's model, brand and SDK.
    const auto serve = [&](const Phone& phone, const char* state = "device") {
        std::filesystem::remove(tools.adb_dir() / "devices");
        std::filesystem::remove_all(tools.adb_dir() / "phones");
        tools.add_phone(serial, state, std::string(state) == "device" ? phone.pairs : "");
        tools.set_prop(serial, "ro.product.model", phone.model);
        tools.set_prop(serial, "ro.product.brand", phone.brand);
        tools.set_prop(serial, "ro.build.version.sdk", phone.sdk);
    };
    // One getprop of ro.product.model for the serial marks one inspection, so the count tells how
    // many times the phone was inspected afresh.
    const auto inspections = [&] {
        return std::ranges::count(
            tools.adb_calls(),
            std::vector<std::string>{"-s", serial, "shell", "getprop", "ro.product.model"});
    };
    // Lists once, waits until no inspection is running, then returns the cached model, or an empty
    // string if no profile is held for the serial.
    const auto inspected = [&] {
        run_listing();
        tick_until([&] { return !view->inspecting; });
        return view->profiles.contains(serial) ? view->profiles.at(serial).model : "";
    };

    serve(pixel);
    EXPECT_EQ(inspected(), "Pixel 7 Pro");
    ASSERT_TRUE(view->config_for(serial, Mode::Mirror));
    EXPECT_TRUE(view->configs.at({serial, Mode::Mirror}).audio);
    // A battery level and the Mirror config are held for the first phone, so the last step can
    // show that both are dropped once another phone appears at the address.
    view->battery[serial] = 85;

    struct Step {
        const char* name;
        Phone phone;
        const char* state;
        std::string model;
        long inspections;
    };
    // The inspection counts are cumulative. They stay at 1 through a repeat listing, an offline
    // listing without names and a return, and reach 2 only when the Galaxy names appear.
    const Step steps[] = {
        {"listed again", pixel, "device", "Pixel 7 Pro", 1},
        {"offline, without names", pixel, "offline", "Pixel 7 Pro", 1},
        {"back", pixel, "device", "Pixel 7 Pro", 1},
        {"another phone at the address", galaxy, "device", "Galaxy A10", 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        serve(step.phone, step.state);
        EXPECT_EQ(inspected(), step.model);
        EXPECT_EQ(inspections(), step.inspections);
    }
    EXPECT_FALSE(view->configs.contains({serial, Mode::Mirror})) << "no settings of the old phone";
    EXPECT_FALSE(view->battery.contains(serial));
    // The new config is built from the Galaxy's profile. Its SDK 29 gives audio false, where the
    // Pixel's SDK 34 gave audio true.
    auto config = view->config_for(serial, Mode::Mirror);
    ASSERT_TRUE(config);
    EXPECT_FALSE(config->audio) << "Android 10 has no sound to forward";
    EXPECT_EQ(view->snapshot().at(0).name, "Galaxy A10");
}

// A and R are both remembered for automatic starts, but R is already running, so only A may be
// queued.
TEST_F(Tick, AutoStartIsQueuedAndLoggedOnceWhenThePhoneBecomesReady) {
    view->remembered.auto_start["A"] = Mode::Camera;
    view->remembered.auto_start["R"] = Mode::Mirror;
    view->running = {"R"};
    auto busy = view->sessions->lock();  // keeps tick from renewing `running`
    // A launch in flight keeps the queue from moving on.
    auto release = std::make_shared<std::atomic<bool>>(false);
    view->launching.emplace(Mode::Mirror, held_task(release, tasks::Outcome<LaunchResult>({})));

    // Offline phones are not ready, so nothing may be queued yet.
    set_phones({{"A", "offline"}, {"R", "offline"}});
    run_listing();
    EXPECT_TRUE(view->start_queue.empty());

    set_phones({{"A", "device"}, {"R", "device"}});
    // The second listing with both phones ready checks that A is neither queued nor logged a
    // second time.
    run_listing();
    run_listing();
    EXPECT_EQ(view->start_queue, (std::vector<SerialMode>{{"A", Mode::Camera}}));
    EXPECT_EQ(count_lines(view->log, "A connected: starting Camera automatically."), 1u);
    EXPECT_EQ(count_lines(view->log, "R connected"), 0u) << "a running phone is not started";
    *release = true;
}

// Three ready phones with cached profiles, plus a launch held in flight, make every start_for call
// below land in the queue.
TEST_F(Tick, StartQueueWaitsForTheLaunchInFlightAndStartsOnePerPass) {
    set_phones({{"A", "device"}, {"B", "device"}, {"C", "device"}});
    run_listing();
    for (auto s : {"A", "B", "C"}) know_profile(s);
    auto release = std::make_shared<std::atomic<bool>>(false);
    view->launching.emplace(Mode::Mirror, held_task(release, tasks::Outcome<LaunchResult>({})));

    // The second request for A does not appear in the queue, so A keeps its first mode, Game.
    view->start_for("A", Mode::Game);
    view->start_for("A", Mode::Mirror);
    view->start_for("B", Mode::Creator);
    view->start_for("C", Mode::Desktop);
    EXPECT_EQ(
        view->start_queue,
        (std::vector<SerialMode>{{"A", Mode::Game}, {"B", Mode::Creator}, {"C", Mode::Desktop}}));

    // C drops out of the listing, and its entry leaves the queue. A and B stay because the held
    // launch is still in flight.
    set_phones({{"A", "device"}, {"B", "device"}});
    run_listing();
    EXPECT_EQ(view->start_queue, (std::vector<SerialMode>{{"A", Mode::Game}, {"B", Mode::Creator}}))
        << "a phone that went away leaves the queue; the others wait for the launch";

    *release = true;
    // Once the held launch finishes, a pass takes the front entry. One entry is left (B), and
    // launching now holds A's Game.
    tick_until([&] { return view->start_queue.size() == 1; });
    ASSERT_TRUE(view->launching.has_value());
    EXPECT_EQ(view->launching->first, Mode::Game);
}

TEST_F(Tick, LaunchOutcomeSetsTheStatusAndAFailureOpensTheLogCard) {
    struct Case {
        tasks::Outcome<LaunchResult> outcome;
        std::pair<bool, std::string> status;
        bool log_open;
    };
    // A success sets a positive status from the mode's name. A failure sets a negative status with
    // the error text and opens the log card.
    const Case cases[] = {
        {LaunchResult{}, {true, "Camera opened."}, false},
        {std::unexpected("No engine."), {false, "No engine."}, true},
    };
    for (const auto& c : cases) {
        // The card is closed before each case, so only the failing case can show it opening.
        view->log_expanded = false;
        view->launching.emplace(Mode::Camera, ready_task(c.outcome));
        tick_until([&] { return !view->launching; });
        EXPECT_EQ(view->status, c.status);
        EXPECT_EQ(view->log_expanded, c.log_open);
    }
}

// Settings that stayed up but could not be kept are told after the launch's text, as an error,
// and in the session log: once while they fail for the same reason.
TEST_F(Tick, SettingsThatWorkedButWereNotSavedAreToldOnce) {
    const auto full = std::make_error_code(std::errc::no_space_on_device);
    const auto denied = std::make_error_code(std::errc::permission_denied);
    const std::string not_saved = "Could not save the settings that worked on this phone: ";
    struct Case {
        std::optional<std::error_code> error;
        std::pair<bool, std::string> status;
        std::size_t logged;
    };
    // The first full-disk error is told and logged (1). The same error again leaves a plain
    // success and the count at 1. No error gives a plain success. Full again after that success is
    // told again (2). Denied is a new reason and is told (3). None of these opens the log card.
    const Case cases[] = {
        {full, {false, "Camera opened. " + not_saved + "No space left on device."}, 1},
        {full, {true, "Camera opened."}, 1},
        {std::nullopt, {true, "Camera opened."}, 1},
        {full, {false, "Camera opened. " + not_saved + "No space left on device."}, 2},
        {denied, {false, "Camera opened. " + not_saved + "Permission denied."}, 3},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        view->launching.emplace(Mode::Camera,
                                ready_task<LaunchResult>(LaunchResult{.profile_error = c.error}));
        tick_until([&] { return !view->launching; });
        EXPECT_EQ(view->status, c.status) << i;
        EXPECT_EQ(count_lines(view->log, not_saved), c.logged) << i;
        EXPECT_FALSE(view->log_expanded) << i;
    }
}

// A Wi-Fi or QR result whose phone could not be written to the remembered phones says so after
// its own text, once while the same failure lasts; the phone stays remembered in memory.
TEST_F(Tick, APhoneThatCouldNotBeSavedIsToldAfterTheResult) {
    // Creating a directory at the temporary file's path makes each save fail with "Is a
    // directory".
    const auto blocked = tools.home() / ".local/share/Pocketglass/remembered-phones.json.tmp";
    const std::string told = "Connected. Could not save your remembered phones: Is a directory.";
    struct Step {
        bool qr;
        bool blocked;
        std::pair<bool, std::string> status;
    };
    // Step 0 fails over Wi-Fi and is told. Step 1 fails the same way through QR and is not told
    // again. Step 2 saves. Step 3 fails once more and is told, because the earlier failure ended.
    const Step steps[] = {
        {false, true, {false, told}},
        {true, true, {true, "Connected."}},
        {false, false, {true, "Connected."}},
        {true, true, {false, told}},
    };
    view->page = Page::Wifi;
    view->pair_method = PairMethod::Code;  // no new QR code after a pairing
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const auto& step = steps[i];
        // Creates the .tmp path as a directory with an entry inside it, so saving fails.
        // remove_all clears it for a step that should save.
        if (step.blocked) std::filesystem::create_directories(blocked / "x");
        else std::filesystem::remove_all(blocked);
        const std::string address = "192.168.1." + std::to_string(40 + i) + ":5555";
        auto outcome = ready_task<WifiOutcome>(WifiOutcome{"Connected.", RememberWifi{address}});
        if (step.qr)
            view->qr.emplace(QrModules{}, std::make_shared<std::atomic<bool>>(false),
                             std::move(outcome));
        else view->wifi_task = std::move(outcome);
        tick_until([&] { return !view->wifi_task && !view->qr; });
        EXPECT_EQ(view->status, step.status) << i;
        EXPECT_EQ(view->remembered.wifi.front().address, address) << i;
    }
}

TEST_F(Tick, WifiAndQrSuccessRememberThePhoneAndForceAListing) {
    const std::string address = "192.168.1.42:5555";
    for (bool qr : {false, true}) {
        SCOPED_TRACE(qr ? "qr" : "wifi");
        // The connected address and one other are marked as disconnected. Success must clear only
        // the address that connected.
        view->disconnected = {address, "10.0.0.9:5555"};
        auto outcome = ready_task<WifiOutcome>(WifiOutcome{"Connected.", RememberWifi{address}});
        std::shared_ptr<std::atomic<bool>> old_cancel;
        if (qr) {
            view->page = Page::Wifi;
            old_cancel = std::make_shared<std::atomic<bool>>(false);
            view->qr.emplace(QrModules{}, old_cancel, std::move(outcome));
        } else {
            view->wifi_task = std::move(outcome);
        }
        tick();  // the first pass starts a listing
        // For QR, the pass is done once the old pairing is gone or has been replaced by one with a
        // different cancel flag.
        tick_until(
            [&] { return qr ? !view->qr || view->qr->cancel != old_cancel : !view->wifi_task; });
        // A cleared last_refresh makes the next pass list at once.
        EXPECT_FALSE(view->last_refresh.has_value()) << "a listing is forced";
        EXPECT_EQ(view->disconnected, std::set<std::string>{"10.0.0.9:5555"});
        ASSERT_FALSE(view->remembered.wifi.empty());
        EXPECT_EQ(view->remembered.wifi.front().address, address);
        EXPECT_EQ(view->status, (std::pair<bool, std::string>{true, "Connected."}));
        EXPECT_TRUE(std::filesystem::exists(tools.home() /
                                            ".local/share/Pocketglass/remembered-phones.json"));
        if (qr) {
            // Replacing the pairing raises the old pairing's cancel flag.
            EXPECT_TRUE(*old_cancel);
            ASSERT_TRUE(view->qr.has_value()) << "a new code is shown at once";
            EXPECT_TRUE(view->qr->task.has_value());
            EXPECT_FALSE(view->qr->modules.empty());
        }
        // Dropping the listing started by the first pass lets the second iteration begin from the
        // same state.
        view->devices_task.reset();
    }
}

TEST_F(Tick, QrFailureStaysOnThePairingCard) {
    view->page = Page::Wifi;
    view->qr.emplace(QrModules{}, std::make_shared<std::atomic<bool>>(false),
                     ready_task<WifiOutcome>(std::unexpected("Pairing cancelled.")));
    view->status = {true, "kept"};
    // A failed pairing keeps its qr entry with the error shown on the card, and leaves the status
    // line untouched.
    tick_until([&] { return !view->qr->task; });
    EXPECT_EQ(view->qr->error, "Pairing cancelled.");
    EXPECT_EQ(view->status, (std::pair<bool, std::string>{true, "kept"}));
}

TEST_F(Tick, ReconnectTimingSkipsListedAndDisconnectedAddresses) {
    // Address .2 is listed and .3 is marked disconnected, so only .1 is a candidate. The fake adb
    // answers its connect with ok.
    set_phones({{"10.0.0.2:5555", "device"}});
    write_file(tools.adb_dir() / "connect", "10.0.0.1:5555\tok\n");
    view->remembered.wifi = {{"10.0.0.1:5555"}, {"10.0.0.2:5555"}, {"10.0.0.3:5555"}};
    view->disconnected = {"10.0.0.3:5555"};
    // At 1999 ms after creation, the first passes list the phones but start no reconnect.
    clock = view->created_at + 1999ms;
    tick_until([&] { return !view->devices.empty(); });
    EXPECT_FALSE(view->last_reconnect.has_value()) << "no reconnect before 2 s";

    // Reconnecting starts at exactly 2 s, unlike the listing's strict more-than-2-s rule.
    clock = view->created_at + 2s;
    tick();
    ASSERT_EQ(view->last_reconnect, clock);
    tick_until([&] { return !view->reconnect_task; });
    EXPECT_EQ(count_lines(view->log, "Reconnected 10.0.0.1:5555 over Wi-Fi."), 1u);
    // A successful reconnect clears last_refresh, which forces a listing.
    EXPECT_FALSE(view->last_refresh.has_value());
    auto calls = tools.adb_calls();
    EXPECT_EQ(std::ranges::count(calls, std::vector<std::string>{"connect", "10.0.0.1:5555"}), 1);
    // A single connect call in total shows that the listed and disconnected addresses were never
    // tried.
    EXPECT_EQ(std::ranges::count_if(calls, [](const auto& c) { return c.at(0) == "connect"; }), 1);

    auto last = *view->last_reconnect;
    // The 30 s interval is inclusive: 29 s starts nothing, and 30 s starts a reconnect.
    clock = last + 29s;
    tick();
    EXPECT_EQ(view->last_reconnect, last);
    clock = last + 30s;
    tick();
    EXPECT_EQ(view->last_reconnect, clock) << "every 30 s while auto_connect is on";

    app.set_global(Prefs{.auto_connect = false});
    last = clock;
    clock += 5min;
    tick();
    EXPECT_EQ(view->last_reconnect, last) << "auto_connect off starts nothing";
}

TEST_F(Tick, BatteryIsReadOnlyWhileTheMenuBarItemExists) {
    set_phones({{"A", "device"}, {"B", "device"}});
    // B reports no battery present, so it yields no level.
    tools.set_shell("B", "dumpsys battery", "Current Battery Service state:\n  present: false\n");
    run_listing();
    // The menu bar item does not exist yet, so no battery read starts.
    tick();
    EXPECT_FALSE(view->last_battery.has_value());

    view->menu_bar_item_exists = [] { return true; };
    tick();
    auto first = view->last_battery;
    ASSERT_TRUE(first.has_value());
    tick_until([&] { return !view->battery_task; });
    // B has no level and is left out of the map; only A's level is kept.
    EXPECT_EQ(view->battery, (std::unordered_map<std::string, std::uint8_t>{{"A", 100}}));

    // Four seconds after the read nothing starts. At five seconds a new read starts, because B is
    // ready but still has no level.
    advance(4s);
    tick();
    EXPECT_EQ(view->last_battery, first);
    advance(1s);
    tick();
    EXPECT_EQ(view->last_battery, clock) << "a ready phone without a level is retried after 5 s";
}

TEST_F(Tick, DiscoveryIsFilteredSortedAndDeduplicated) {
    // Each fake mDNS line holds a name, a service type and an address. The pairing service is
    // filtered out, and "again" repeats zeta's address.
    write_file(tools.adb_dir() / "mdns",
               "zeta\t_adb-tls-connect._tcp.\t192.168.1.9:4000\n"
               "pairing\t_adb-tls-pairing._tcp.\t192.168.1.5:3000\n"
               "alpha\t_adb-tls-connect._tcp.\t192.168.1.10:4000\n"
               "again\t_adb-tls-connect._tcp.\t192.168.1.9:4000\n");
    tick();
    // Off the Wi-Fi page no browse starts, so last_browse stays empty.
    EXPECT_FALSE(view->last_browse.has_value()) << "no discovery off the Wi-Fi page";
    view->page = Page::Wifi;
    tick_until([&] { return !view->discovered.empty(); });
    const std::vector<MdnsService> expected = {
        {"alpha", "192.168.1.10:4000", true},
        {"zeta", "192.168.1.9:4000", true},
    };
    EXPECT_EQ(view->discovered, expected);

    // Only reordered: nothing changes and nothing is redrawn.
    write_file(tools.adb_dir() / "mdns",
               "zeta\t_adb-tls-connect._tcp.\t192.168.1.9:4000\n"
               "alpha\t_adb-tls-connect._tcp.\t192.168.1.10:4000\n");
    view->last_refresh = clock + 1h;  // no listing in these passes
    advance(4s);
    auto before = view->requests();
    tick();
    tick_until([&] { return !view->mdns_task; });
    EXPECT_EQ(view->discovered, expected);
    // The same services in a new order count as no change, so no re-render is requested.
    EXPECT_EQ(view->requests(), before);

    // Now only "again" holds the .9 address. It takes index 1, after alpha's .10, which matches
    // the address ordering.
    write_file(tools.adb_dir() / "mdns",
               "again\t_adb-tls-connect._tcp.\t192.168.1.9:4000\n"
               "alpha\t_adb-tls-connect._tcp.\t192.168.1.10:4000\n");
    advance(4s);
    tick();
    tick_until([&] { return !view->mdns_task; });
    EXPECT_EQ(view->discovered[1].name, "again") << "the first of an address wins";
}

TEST_F(Tick, PoisonedSessionLockFailsLaunchesAndIsSkipped) {
    // The task throws while its guard is held. This leaves the session lock poisoned, which the
    // assert below confirms.
    auto poison = tasks::spawn([s = view->sessions]() -> tasks::Outcome<Nothing> {
        auto guard = s->lock();
        throw std::runtime_error("failure while holding the lock");
    });
    // Passes continue until the throwing task has finished.
    tick_until([&] { return !poison.poll().pending(); });
    ASSERT_TRUE(view->sessions->poisoned());

    set_phones({{"A", "device"}});
    run_listing();
    know_profile("A");
    // running is set beforehand, so the check can show that a failed lock leaves it as it was.
    view->running = {"A"};
    view->start_for("A", Mode::Mirror);
    ASSERT_TRUE(view->launching.has_value());
    tick_until([&] { return !view->launching; });
    EXPECT_EQ(view->status, (std::pair<bool, std::string>{false, "session state is unavailable"}));
    EXPECT_TRUE(view->log_expanded);
    EXPECT_EQ(view->running, std::vector<std::string>{"A"}) << "running keeps its last value";
}

}  // namespace
