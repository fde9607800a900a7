// The root view's operations: start or queue a session, stop one, change the page, open a QR
// pairing, reconnect remembered phones, save them, and edit or reset a LaunchConfig. All return
// at once; the slow steps run as background tasks. They only change fields: whoever runs them
// asks for the frame (the listeners, the poll loop, the menu bar's actions).
#include "app.hpp"

#include <algorithm>

// A launch starts only when none is in flight and the phone has a profile from its inspection.
// Otherwise the request waits in `start_queue`. Example: while phone A launches, start_for(A,
// Game) and then start_for(A, Camera) queue only (A, Game).
void Pocketglass::start_for(const std::string& serial, Mode mode) {
    if (!launching && profiles.contains(serial)) {
        auto config = config_for(serial, mode);
        if (!config) return;
        const DeviceInfo* phone = find_phone(devices, serial);
        // A phone missing from the listing counts as wired here, so the keyboard-and-mouse check
        // passes for it.
        bool over_wifi = phone && phone->wireless;
        if (config->otg && over_wifi) {
            set_status(
                false,
                "Keyboard & mouse only needs a USB cable. Turn it off to mirror over Wi-Fi.");
            return;
        }
        // The old message is cleared as the launch starts, and the launch's own result arrives
        // later through `launching`.
        status.reset();
        // The job gets its own copy of the config and a share of the session lock, so both outlive
        // this call while the worker runs.
        launching.emplace(mode, tasks::spawn([config = std::move(*config), s = sessions] {
                              return jobs::launch(config, *s);
                          }));
        return;
    }
    // Each serial is queued at most once, and the first mode asked for stays.
    if (std::ranges::none_of(start_queue, [&](const SerialMode& e) { return e.first == serial; }))
        start_queue.emplace_back(serial, mode);
}

void Pocketglass::stop(const std::string& serial) {
    // Only the newest stop is held: a second stop replaces the handle of the first.
    stop_task = tasks::spawn([serial, s = sessions] { return jobs::stop(serial, *s); });
    status.reset();
}

// Leaving the Wi-Fi page drops the QR pairing, whose destructor raises its cancel flag. The Doctor
// runs by itself only on the first visit, while no report exists yet.
void Pocketglass::set_page(Page new_page) {
    page = new_page;
    if (page != Page::Wifi) {
        qr.reset();
        if (page == Page::Doctor && !doctor) run_doctor();
    }
    if (page == Page::Wifi && pair_method == PairMethod::Qr && !qr) start_qr();
}

void Pocketglass::start_qr() {
    qr.reset();  // raises the older pairing's cancel flag
    // Without a usable adb, `qr` stays empty, and the next visit to the Wi-Fi page tries again.
    if (adb_without_pairing || adb_missing()) return;
    auto session = QrSession::create();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // The payload must be read before the session is moved into the task's capture on the next
    // line.
    auto modules = qr_modules(session.payload());
    auto task = tasks::spawn(
        [session = std::move(session), cancel] { return jobs::pair_qr(session, *cancel); });
    qr.emplace(std::move(modules), std::move(cancel), std::move(task));
}

// The time is stamped even when no address qualifies, and even when nothing is sent.
void Pocketglass::reconnect_now() {
    if (reconnect_task) return;
    last_reconnect = now();
    std::vector<std::string> addresses;
    for (const auto& phone : remembered.wifi) {
        bool listed = find_phone(devices, phone.address);
        // The addresses asked for are the remembered ones that are neither listed now nor in
        // `disconnected`.
        if (!listed && !disconnected.contains(phone.address)) addresses.push_back(phone.address);
    }
    if (addresses.empty()) return;
    reconnect_task =
        tasks::spawn([addresses = std::move(addresses)] { return jobs::reconnect(addresses); });
}

void Pocketglass::save_remembered() {
    if (auto failure = store_remembered()) set_status(false, std::move(*failure));
}

std::optional<std::string> Pocketglass::store_remembered() {
    auto store = RememberedStore::standard();
    // Without a standard store there is nothing to write, so there is no failure to tell.
    if (!store) return std::nullopt;
    store->report = [log = log](const std::string& line) { log.push(line); };
    return save_news(SavedFile::RememberedPhones, store->save(remembered));
}

void Pocketglass::tell_save(SavedFile file, const SaveNotices::Saved& saved) {
    if (auto failure = save_news(file, saved)) set_status(false, std::move(*failure));
}

std::optional<std::string> Pocketglass::save_news(SavedFile file, const SaveNotices::Saved& saved) {
    auto failure = save_notices_.news(file, saved);
    // Only failures of the learned settings also go to the session log.
    if (failure && file == SavedFile::LearnedSettings) log.push(*failure);
    return failure;
}

void Pocketglass::set_result(std::string message, const std::optional<std::string>& failure) {
    if (failure) set_status(false, message + " " + *failure);
    else set_status(true, std::move(message));
}

void Pocketglass::attach_window() {
    // The inputs are dropped so that drawing the page can create them again.
    connect_input.reset();
    pair_address_input.reset();
    pair_code_input.reset();
}

void Pocketglass::edit(Mode mode, const std::function<void(LaunchConfig&)>& change) {
    // This changes only a config that config_for has already built, and does nothing otherwise.
    if (!selected) return;
    auto config = configs.find({*selected, mode});
    if (config == configs.end()) return;
    change(config->second);
}

void Pocketglass::reset_smart(Mode mode) {
    if (!selected) return;
    // Erasing the config makes the next config_for rebuild it from the recommendation and the
    // learned profile.
    configs.erase({*selected, mode});
}

void Pocketglass::run_doctor() {
    // At most one Doctor job runs at a time.
    if (doctor_task) return;
    doctor_task = tasks::spawn([] { return jobs::doctor(); });
}
