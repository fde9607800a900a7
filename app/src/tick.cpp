// `Pocketglass::tick`: one pass of the poll loop. It folds finished task outcomes into the state,
// starts the periodic work and asks for a re-render when something changed. It never waits.
#include "app.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "application.hpp"
#include "prefs.hpp"
#include "strings.hpp"

using namespace std::chrono_literals;

namespace {

// Takes a slot's final outcome, emptying the slot; nothing while the task runs.
template <class T>
std::optional<TaskPoll<T>> take(std::optional<TaskHandle<T>>& slot) {
    // Polls once. A finished handle is reset because `TaskHandle` answers pending forever after it
    // has handed out its outcome; a kept slot would then block every later start, such as
    // `start_listing`'s `!devices_task`.
    if (!slot) return std::nullopt;
    auto answer = slot->poll();
    if (answer.pending()) return std::nullopt;
    slot.reset();
    return answer;
}

}  // namespace

// The order matters: a listing spawned here is taken on a later pass, `inspect` reads the devices
// just taken, and `start_queued` runs after it, so a profile stored in this pass can launch at
// once. Battery readings and reconnect starts do not ask for a re-render by themselves. The result
// is always true.
bool Pocketglass::tick(kit::App& app) {
    bool changed = false;
    changed |= start_listing();
    changed |= take_listing();
    changed |= inspect();
    changed |= take_launch();
    changed |= take_stop();
    changed |= take_wifi();
    changed |= take_doctor();
    changed |= start_queued();
    changed |= take_reconnect();
    auto_reconnect(app);
    take_battery();
    read_battery();
    changed |= take_qr();
    // Discovery results are taken only while the Wi-Fi page shows. A search that finishes on
    // another page stays in `mdns_task` until the page returns, and `browse` starts no new one in
    // the meantime.
    if (page == Page::Wifi) {
        changed |= take_discovery();
        browse();
    }
    changed |= copy_running();
    // A frame that left something out for busy sessions is made again until it shows it all.
    if (changed || left_out_) notify();
    else follow_log();
    return true;
}

// False while `then` is empty; otherwise inclusive, so a `then` of 10 s with a now of 12 s and
// `at_least` of 2 s is due.
bool Pocketglass::since(const std::optional<Instant>& then,
                        std::chrono::milliseconds at_least) const {
    return then && now() - *then >= at_least;
}

bool Pocketglass::is_ready(const std::string& serial) const {
    const DeviceInfo* phone = find_phone(devices, serial);
    return phone && phone->ready();
}

// Never reports a change itself. At most one listing runs at a time, and the interval is measured
// from the start of the last listing. Resetting `last_refresh`, as the Wi-Fi and reconnect
// handlers do, makes a listing due on the next pass.
bool Pocketglass::start_listing() {
    // Strictly more than 2 s: exactly 2 s is not enough.
    bool due = !last_refresh || now() - *last_refresh > 2s;
    if (due && !devices_task) {
        devices_task = tasks::spawn([] { return jobs::list_phones(); });
        last_refresh = now();
    }
    return false;
}

// A repeated failure text is no news: the devices were already cleared when that text first
// arrived. A new text clears them and reports a change.
bool Pocketglass::take_listing() {
    auto answer = take(devices_task);
    if (!answer) return false;
    if (auto* text = answer->failed()) {
        if (device_error == *text) return false;
        device_error = *text;
        devices.clear();
        if (adb_missing()) qr.reset();  // never to be scanned; the adb found next makes a new one
        return true;
    }
    bool changed = false;
    listing_arrived(std::move(*answer->done()), changed);
    return changed;
}

// Phones are forgotten when their `listed_as()` differs from the value recorded when their
// inspection began, so `inspect` profiles them again.
void Pocketglass::listing_arrived(std::vector<DeviceInfo> list, bool& changed) {
    if (list != devices || device_error) {
        devices = std::move(list);
        device_error.reset();
        changed = true;
    }
    for (const auto& d : devices) {
        auto known = inspected_as.find(d.serial);
        if (!d.ready() || known == inspected_as.end() || known->second == d.listed_as()) continue;
        forget_phone(d.serial);
        changed = true;
    }
    // Selection: kept while listed, else the first ready phone, else the first phone.
    bool listed = selected && find_phone(devices, *selected);
    // Example: with "A" selected but no longer listed, and the list [B not ready, C ready], C is
    // chosen. With no ready phone B is chosen, and an empty list clears the selection.
    if (!listed) {
        auto ready = std::ranges::find_if(devices, &DeviceInfo::ready);
        std::optional<std::string> next;
        if (ready != devices.end()) next = ready->serial;
        else if (!devices.empty()) next = devices.front().serial;
        if (next != selected) changed = true;
        selected = std::move(next);
    }
    // Phones that have newly become ready start their auto-start mode.
    std::set<std::string> ready;
    for (const auto& d : devices)
        if (d.ready()) ready.insert(d.serial);
    // On the first listing `online` is empty, so every ready phone counts as newly ready. A phone
    // is skipped when it has no auto-start mode, is already running or is already queued.
    auto previous = online.value_or(std::set<std::string>{});
    online = ready;
    for (const auto& serial : ready) {
        if (previous.contains(serial)) continue;
        auto mode = remembered.auto_start_for(serial);
        bool queued = std::ranges::any_of(start_queue,
                                          [&](const SerialMode& e) { return e.first == serial; });
        if (!mode || std::ranges::find(running, serial) != running.end() || queued) continue;
        log.push(
            fmt::format("{} connected: starting {} automatically.", serial, mode_label(*mode)));
        start_queue.emplace_back(serial, *mode);
    }
}

// Only one inspection runs at a time. Candidates are the selected phone first, then the queued
// phones in order; the first one that is ready and has no profile is inspected. `find_phone`
// cannot return null there because `is_ready` has just found the phone.
bool Pocketglass::inspect() {
    if (!inspecting) {
        std::vector<std::string> candidates;
        if (selected) candidates.push_back(*selected);
        for (const auto& entry : start_queue) candidates.push_back(entry.first);
        auto next = std::ranges::find_if(candidates, [&](const std::string& serial) {
            return !profiles.contains(serial) && is_ready(serial);
        });
        if (next != candidates.end()) {
            inspected_as.insert_or_assign(*next, find_phone(devices, *next)->listed_as());
            inspecting.emplace(*next,
                               tasks::spawn([serial = *next] { return jobs::inspect(serial); }));
        }
    }
    if (!inspecting) return false;
    auto answer = inspecting->second.poll();
    if (answer.pending()) return false;
    auto serial = std::move(inspecting->first);
    inspecting.reset();
    if (auto* profile = answer.done()) {
        profiles.insert_or_assign(serial, std::move(*profile));
    } else if (std::pair(false, *answer.failed()) != status) {
        // A phone that keeps failing is inspected again on each pass: only a new text is news.
        set_status(false, *answer.failed());
    }
    return true;
}

// Recommendations and configs are keyed by pairs whose first member is the serial. Resetting
// `inspecting` drops the handle, so a result the worker sends later finds no receiver and is lost.
void Pocketglass::forget_phone(const std::string& serial) {
    profiles.erase(serial);
    std::erase_if(recommendations, [&](const auto& entry) { return entry.first.first == serial; });
    std::erase_if(configs, [&](const auto& entry) { return entry.first.first == serial; });
    battery.erase(serial);
    inspected_as.erase(serial);
    if (inspecting && inspecting->first == serial) inspecting.reset();
}

// A failure also opens the log. `learned` stays empty unless the launch reported a profile error,
// which is then passed to `save_news` as a failed save of the learned settings.
bool Pocketglass::take_launch() {
    if (!launching) return false;
    auto answer = launching->second.poll();
    if (answer.pending()) return false;
    Mode mode = launching->first;
    launching.reset();
    if (auto* result = answer.done()) {
        SaveNotices::Saved learned;
        if (result->profile_error) learned = std::unexpected(*result->profile_error);
        set_result(strings::launch_ok(*result, mode),
                   save_news(SavedFile::LearnedSettings, learned));
    } else {
        set_status(false, *answer.failed());
        log_expanded = true;
    }
    return true;
}

// Reports a change whenever the stop finishes, success or failure; the outcome's content is not
// used.
bool Pocketglass::take_stop() { return take(stop_task).has_value(); }

// Returns nothing when the outcome asks for nothing to be remembered. Otherwise the address leaves
// `disconnected`, is remembered under its name, and the result of `store_remembered` is returned
// for `set_result`.
std::optional<std::string> Pocketglass::remember_outcome(const WifiOutcome& outcome) {
    if (!outcome.remember) return std::nullopt;
    disconnected.erase(outcome.remember->address);
    remembered.remember_wifi(outcome.remember->address, outcome.remember->name);
    return store_remembered();
}

bool Pocketglass::take_wifi() {
    auto answer = take(wifi_task);
    if (!answer) return false;
    if (auto* outcome = answer->done()) {
        set_result(outcome->message, remember_outcome(*outcome));
        // Forces a listing on the next pass so the newly connected phone appears without waiting
        // up to 2 s.
        last_refresh.reset();
    } else {
        set_status(false, *answer->failed());
    }
    return true;
}

bool Pocketglass::take_doctor() {
    auto answer = take(doctor_task);
    if (!answer) return false;
    if (auto* report = answer->done()) doctor = std::move(*report);
    else set_status(false, *answer->failed());
    return true;
}

// Example: with the queue [A not ready, B without profile, C profiled], A is dropped, C is taken
// and started, and B waits for its profile. Nothing starts while a launch runs. An entry whose
// phone already runs is removed without a launch, yet still counts as a change.
bool Pocketglass::start_queued() {
    auto before = start_queue.size();
    std::erase_if(start_queue, [&](const SerialMode& e) { return !is_ready(e.first); });
    bool changed = start_queue.size() < before;
    auto next = std::ranges::find_if(
        start_queue, [&](const SerialMode& e) { return profiles.contains(e.first); });
    if (next == start_queue.end() || launching) return changed;
    auto [serial, mode] = *next;
    start_queue.erase(next);
    if (std::ranges::find(running, serial) == running.end()) start_for(serial, mode);
    return true;
}

// A failed reconnect is ignored without a status. An empty list changes nothing; each reconnected
// address is logged and a listing is forced.
bool Pocketglass::take_reconnect() {
    auto answer = take(reconnect_task);
    if (!answer || !answer->done()) return false;
    const auto& addresses = *answer->done();
    for (const auto& address : addresses)
        log.push(fmt::format("Reconnected {} over Wi-Fi.", address));
    if (addresses.empty()) return false;
    last_refresh.reset();
    return true;
}

// The first attempt is due 2 s after the view was created, later ones 30 s after `last_reconnect`,
// and only while the auto-connect preference is on and no reconnect runs.
void Pocketglass::auto_reconnect(kit::App& app) {
    if (reconnect_task) return;
    bool due = last_reconnect ? since(last_reconnect, 30s) : since(created_at, 2s);
    if (due && prefs::current(app).auto_connect) reconnect_now();
}

// Replaces the whole map, so phones missing from the answer lose their reading. A failed read is
// ignored and leaves the old readings in place.
void Pocketglass::take_battery() {
    auto answer = take(battery_task);
    if (!answer || !answer->done()) return;
    battery.clear();
    for (const auto& [serial, percent] : *answer->done()) battery.insert_or_assign(serial, percent);
}

// Due every 60 s, or after 5 s when a ready phone has no reading yet, so a phone that connects 10
// s after a read is read on the next pass. Nothing is read without a menu bar item or while a read
// runs.
void Pocketglass::read_battery() {
    bool missing = std::ranges::any_of(
        devices, [&](const DeviceInfo& d) { return d.ready() && !battery.contains(d.serial); });
    bool due = !last_battery || since(last_battery, 60s) || (missing && since(last_battery, 5s));
    if (!due || !menu_bar_item_exists() || battery_task) return;
    last_battery = now();
    std::vector<std::string> serials;
    for (const auto& d : devices)
        if (d.ready()) serials.push_back(d.serial);
    battery_task =
        tasks::spawn([serials = std::move(serials)] { return jobs::battery_levels(serials); });
}

// On success the used code is dropped, and a fresh one is started if the QR pairing method still
// shows on the Wi-Fi page. On failure the code is kept with its error, and its task is cleared so
// it is not polled again.
bool Pocketglass::take_qr() {
    if (!qr || !qr->task) return false;
    auto answer = qr->task->poll();
    if (answer.pending()) return false;
    qr->task.reset();
    if (auto* outcome = answer.done()) {
        set_result(outcome->message, remember_outcome(*outcome));
        last_refresh.reset();
        qr.reset();
        if (page == Page::Wifi && pair_method == PairMethod::Qr) start_qr();
    } else {
        qr->error = *answer.failed();
    }
    return true;
}

// An adb that cannot pair only counts as news when its value differs from the one already kept.
bool Pocketglass::take_discovery() {
    auto answer = take(mdns_task);
    if (!answer || !answer->done()) return false;
    Discovery& discovery = *answer->done();
    if (discovery.adb_without_pairing) {
        if (adb_without_pairing == discovery.adb_without_pairing) return false;
        adb_without_pairing = std::move(discovery.adb_without_pairing);
        qr.reset();  // it cannot be scanned; no other is opened while this adb stays
        discovered.clear();
        return true;
    }
    bool changed = false;
    if (adb_without_pairing) {
        // Another adb that can look: pairing comes back with a fresh code.
        adb_without_pairing.reset();
        qr.reset();
        changed = true;
    }
    std::vector<MdnsService> found;
    for (auto& service : discovery.services)
        if (service.connect) found.push_back(std::move(service));
    // Only services that can connect are kept, stable-sorted by address. Duplicates are then
    // removed, keeping the first service found for each address, so the list compares equal to
    // `discovered` when nothing has changed.
    std::ranges::stable_sort(found, {}, &MdnsService::address);
    auto same_address = [](const MdnsService& a, const MdnsService& b) {
        return a.address == b.address;
    };
    found.erase(std::ranges::unique(found, same_address).begin(), found.end());
    if (found == discovered) return changed;
    discovered = std::move(found);
    return true;
}

// At most one search runs at a time, with at least 4 s between starts. The adb that cannot pair,
// when one is known, is passed to the job.
void Pocketglass::browse() {
    if (mdns_task || (last_browse && !since(last_browse, 4s))) return;
    last_browse = now();
    mdns_task = tasks::spawn([known = adb_without_pairing] { return jobs::discover(known); });
}

// Uses `try_lock` so the UI thread never waits: while a launch or stop holds the lock, this pass
// skips the copy and a later pass makes it.
bool Pocketglass::copy_running() {
    auto guard = sessions->try_lock();
    if (!guard) return false;
    auto list = (*guard)->running();
    if (list == running) return false;
    running = std::move(list);
    return true;
}

// Holds the view weakly, so the loop does not keep it alive; once the view is gone each turn does
// nothing.
kit::Loop tasks::poll_loop(kit::App& app, std::weak_ptr<Pocketglass> view) {
    return kit::Loop(app, poll_interval, [view = std::move(view)](kit::App& app) {
        if (auto root = view.lock()) root->tick(app);
    });
}

// The hook holds the view weakly and does nothing once the view is gone.
kit::Subscription register_quit_hook(kit::App& app, std::weak_ptr<Pocketglass> view) {
    return app.on_quit([view = std::move(view)](kit::App&) {
        auto root = view.lock();
        if (!root) return;
        // The one place the UI thread waits for the lock: a launch or stop finishes first.
        if (auto guard = root->sessions->lock()) (*guard)->stop_all();
    });
}
