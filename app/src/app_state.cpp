// Building the root view's state: creation, the first LaunchConfig of a phone and mode, the
// menu-bar summaries, the open QR pairing and its module matrix.
#include "app.hpp"

#include <qrcodegen/QrCode.hpp>

#include <algorithm>
#include <stdexcept>

#include "adb.hpp"
#include "profile_store.hpp"
#include "tick.hpp"

std::optional<Mode> page_mode(Page page) {
    // Each session page's value is used as its mode's index in all_modes. A larger value, such as
    // Page::Wifi's, gives nothing when it lies past the end.
    auto value = static_cast<std::uint8_t>(page);
    if (value < all_modes.size()) return all_modes[value];
    return std::nullopt;
}

std::string_view pair_method_label(PairMethod method) {
    return method == PairMethod::Qr ? "QR code" : "Pairing code";
}

QrPairing::QrPairing(QrModules modules, std::shared_ptr<std::atomic<bool>> cancel,
                     TaskHandle<WifiOutcome> task)
    : modules(std::move(modules)), cancel(std::move(cancel)), task(std::move(task)) {}

QrPairing& QrPairing::operator=(QrPairing&& other) noexcept {
    // The pairing being replaced is cancelled before it takes over `other`'s flag. Because the
    // shared_ptr is moved, `other` is left with a null flag, so its destructor cannot cancel the
    // pairing taken over.
    if (this != &other) {
        raise_cancel();
        modules = std::move(other.modules);
        cancel = std::move(other.cancel);
        task = std::move(other.task);
        error = std::move(other.error);
    }
    return *this;
}

QrPairing::~QrPairing() { raise_cancel(); }

void QrPairing::raise_cancel() {
    // A moved-from pairing holds no flag, hence the null check.
    if (cancel) *cancel = true;
}

QrModules qr_modules(std::string_view text) {
    // encodeText throws when the text fits no QR version, and the catch turns that into an empty
    // matrix.
    try {
        auto code = qrcodegen::QrCode::encodeText(std::string(text).c_str(),
                                                  qrcodegen::QrCode::Ecc::MEDIUM);
        QrModules rows(code.getSize(), std::vector<bool>(code.getSize()));
        for (int y = 0; y < code.getSize(); ++y)
            for (int x = 0; x < code.getSize(); ++x) rows[y][x] = code.getModule(x, y);
        return rows;
    } catch (const std::exception&) {
        return {};
    }
}

// `created_at` is declared before `now`, so `clock()` runs before the clock is moved into `now`.
Pocketglass::Pocketglass(Now clock) : created_at(clock()), now(std::move(clock)) {
    // `log` is declared after `sessions`, so the manager gets its copy here.
    sessions = std::make_shared<SessionLock>(log);
    // Without a standard store, the remembered phones start empty.
    if (auto store = RememberedStore::standard()) remembered = store->load();
}

std::shared_ptr<Pocketglass> Pocketglass::create(kit::App& app, Now clock) {
    auto view = std::make_shared<Pocketglass>(std::move(clock));
    // The poll loop and the quit hook take the shared view, so they are set up after make_shared
    // rather than in the constructor.
    view->poll = tasks::poll_loop(app, view);
    view->quit_hook = register_quit_hook(app, view);
    return view;
}

void Pocketglass::follow_log() {
    // If nothing was pushed since the last render, no frame is asked for. When the card is open,
    // any push asks for a frame.
    if (rendered_pushes_ == log.pushed()) return;
    // The closed card shows only how many lines there are, which stops changing once the log is
    // full: at most `Log::capacity` frames for it in a run.
    if (log_expanded || log.size() != rendered_lines_) notify();
}

namespace {

LaunchConfig new_config(const std::string& serial, Mode mode, const Recommendation& r,
                        std::optional<std::string> title) {
    // Game mode gets 16 Mbps instead of 8, physical input with a gamepad, and no clipboard sync.
    // Camera mode starts with the back camera. Every other field comes from the recommendation or
    // starts off.
    const bool game = mode == Mode::Game;
    return LaunchConfig{
        .serial = serial,
        .mode = mode,
        .max_size = r.max_size,
        .max_fps = r.max_fps,
        .video_bit_rate_mbps = game ? 16u : 8u,
        .codec = r.codec,
        .audio = r.audio,
        .stay_awake = r.stay_awake,
        .turn_screen_off = r.turn_screen_off,
        .show_touches = r.show_touches,
        .fullscreen = false,
        .clipboard_sync = !game,
        .window_title = std::move(title),
        .record = false,
        .record_format = RecordFormat::Mp4,
        .time_limit_minutes = std::nullopt,
        .record_without_window = false,
        .input_mode = game ? InputMode::Physical : InputMode::Standard,
        .gamepad = game,
        .otg = false,
        .camera_facing = mode == Mode::Camera ? std::optional(CameraFacing::Back) : std::nullopt,
        .camera_torch = false,
        .flex_display = false,
    };
}

}  // namespace

// Nothing is built until the phone has a profile. The first call for a (serial, mode) builds the
// config and its recommendation and caches both, and later calls return a copy of the cached
// config.
std::optional<LaunchConfig> Pocketglass::config_for(const std::string& serial, Mode mode) {
    auto profile = profiles.find(serial);
    if (profile == profiles.end()) return std::nullopt;
    SerialMode key{serial, mode};
    auto config = configs.find(key);
    if (config == configs.end()) {
        // The phone as listed when it was inspected: settings learned on another phone at this
        // serial are not its.
        auto inspected = inspected_as.find(serial);
        // A phone with no recorded inspection is looked up as a default ListedAs.
        ListedAs phone = inspected != inspected_as.end() ? inspected->second : ListedAs{};
        std::optional<LearnedProfile> learned;
        if (auto store = ProfileStore::standard()) learned = store->load(serial, mode, phone);
        auto recommendation = adb::recommendation_with_learned(profile->second, mode, learned);
        std::optional<std::string> title;
        // The window title is set only while the phone is listed.
        if (const DeviceInfo* phone = find_phone(devices, serial)) title = phone->display_name();
        recommendations.insert_or_assign(key, recommendation);
        config =
            configs
                .insert_or_assign(key, new_config(serial, mode, recommendation, std::move(title)))
                .first;
    }
    return config->second;
}

std::vector<PhoneSnapshot> Pocketglass::snapshot() const {
    std::vector<PhoneSnapshot> phones;
    for (const auto& device : devices) {
        auto profile = profiles.find(device.serial);
        auto level = battery.find(device.serial);
        // The name prefers the inspected model over the listing's name. The battery level is left
        // out until one has been read, and `live` is set while the serial is in `running`.
        phones.push_back(PhoneSnapshot{
            .serial = device.serial,
            .name = profile != profiles.end() ? profile->second.model : device.display_name(),
            .state = device.state,
            .battery = level != battery.end() ? std::optional(level->second) : std::nullopt,
            .ready = device.ready(),
            .wifi = device.wireless,
            .live = std::ranges::find(running, device.serial) != running.end(),
        });
    }
    return phones;
}
