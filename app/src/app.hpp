// The root view `Pocketglass`: the single owner of the user-interface state, its operations and
// its 150 ms `tick`. Its state lives on the UI thread; slow work goes to background tasks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "jobs.hpp"
#include "model.hpp"
#include "pairing.hpp"
#include "remembered.hpp"
#include "save_notices.hpp"
#include "session_manager.hpp"
#include "tasks.hpp"
#include "tick.hpp"
#include "view.hpp"

namespace kit {
class App;
class TextInput;
class Window;
}  // namespace kit

// The page shown: the session page of each mode (the mode's value), then Wi-Fi, Doctor, Settings.
enum class Page : std::uint8_t { Mirror, Creator, Camera, Desktop, Game, Wifi, Doctor, Settings };
inline constexpr Page session_page(Mode mode) { return static_cast<Page>(mode); }
// The mode of a session page; nothing for the other pages.
std::optional<Mode> page_mode(Page page);

// How the Wi-Fi page pairs.
enum class PairMethod : std::uint8_t { Qr, Code };
std::string_view pair_method_label(PairMethod method);  // "QR code", "Pairing code"

using QrModules = std::vector<std::vector<bool>>;

// One open QR pairing. Destroying or replacing it raises its cancel flag, so the pairing job
// gives up at its next check.
struct QrPairing {
    QrModules modules;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::optional<TaskHandle<WifiOutcome>> task;
    std::optional<std::string> error;

    QrPairing(QrModules modules, std::shared_ptr<std::atomic<bool>> cancel,
              TaskHandle<WifiOutcome> task);
    QrPairing(QrPairing&&) noexcept = default;
    QrPairing& operator=(QrPairing&& other) noexcept;
    ~QrPairing();

private:
    void raise_cancel();
};

// One phone as the menu-bar item shows it.
struct PhoneSnapshot {
    std::string serial;
    std::string name;
    std::string state;
    std::optional<std::uint8_t> battery;
    bool ready = false;
    bool wifi = false;
    bool live = false;
    bool operator==(const PhoneSnapshot&) const = default;
};

// The module matrix of the QR code of `text` at error correction medium, [row][column]; empty
// when the text cannot be encoded.
QrModules qr_modules(std::string_view text);

using SerialMode = std::pair<std::string, Mode>;
using SharedSessions = std::shared_ptr<SessionLock>;

class Pocketglass : public kit::View, public std::enable_shared_from_this<Pocketglass> {
public:
    using Clock = std::chrono::steady_clock;
    using Instant = Clock::time_point;
    using Now = std::function<Instant()>;

    // Makes the root view with its session log, session manager and remembered phones, and
    // starts its poll loop and quit hook. `now` is the monotonic clock the timing rules read
    // (tests pass their own).
    static std::shared_ptr<Pocketglass> create(kit::App& app, Now now = Clock::now);

    // State building (root view state).
    std::optional<LaunchConfig> config_for(const std::string& serial, Mode mode);
    std::vector<PhoneSnapshot> snapshot() const;

    // Operations.
    void start_for(const std::string& serial, Mode mode);
    void stop(const std::string& serial);
    void set_page(Page new_page);
    void start_qr();
    void reconnect_now();
    // Writes the remembered phones; a failure is told as `tell_save` tells it.
    void save_remembered();
    void attach_window();
    // Whether this adb cannot pair: a discovery or the QR pairing found so.
    bool adb_cannot_pair() const;
    // Whether the last phone listing found no adb.
    bool adb_missing() const;
    // Why the Wi-Fi page can neither pair nor look for phones (no adb, or one that cannot), or
    // nothing when it can.
    std::optional<std::string> no_pairing_reason() const;
    void edit(Mode mode, const std::function<void(LaunchConfig&)>& change);
    void reset_smart(Mode mode);
    void run_doctor();

    // One pass of the poll loop; always true.
    bool tick(kit::App& app);

    // The window: the frame around the page shown (pages/frame.cpp, pages/sidebar.cpp).
    kit::Element render(kit::Window& window, kit::App& app) override;
    // The window as page `other` would show it now, for the window to prepare its first frame
    // (kit::Window::warm_up). The state stays as it is: the page shown stays, no pairing opens,
    // no settings are made.
    kit::Element render_prepared(kit::Window& window, kit::App& app, Page other);
    kit::Element sidebar(kit::App& cx);
    kit::Element nav_item(Page entry, kit::App& cx);
    kit::Element device_row(const DeviceInfo& device);
    std::optional<kit::Element> banner_strip(kit::App& cx);

    // The pages shown in the content column (pages/).
    kit::Element session_page(Mode mode, kit::Window& window, kit::App& cx);
    kit::Element wireless_page(kit::Window& window, kit::App& cx);
    kit::Element doctor_page(kit::Window& window, kit::App& cx);
    kit::Element settings_page(kit::Window& window, kit::App& cx);

    // Pieces the pages share: the status message row (nothing without a message), and the kit's
    // switch bound to one boolean of the LaunchConfig of (selected phone, `mode`).
    std::optional<kit::Element> status_line() const;
    // A page's column: its header, then the status line when there is a message.
    kit::Element page_column(std::string_view title, std::string_view subtitle) const;
    // Shows a result in the status line, which the window brings into view once drawn.
    void set_status(bool ok, std::string text);
    // Tells a failed save of `file` in the status line, once until that file saves again.
    void tell_save(SavedFile file, const SaveNotices::Saved& saved);
    kit::Element switch_(kit::ElementId id, Mode mode, bool on, bool LaunchConfig::*field,
                         kit::App& cx);
    // A handler for a control that runs `handler` on this view for as long as the view lives,
    // then asks for a frame: handlers only change fields. `Args` are what the control passes
    // before the App: nothing for a click, the new position for a switch, the value chosen.
    template <class... Args>
    std::function<void(Args..., kit::App&)> listener(
        std::type_identity_t<std::function<void(Pocketglass&, Args..., kit::App&)>> handler) {
        return [weak = weak_from_this(), handler = std::move(handler)](Args... args, kit::App& cx) {
            if (auto view = weak.lock()) {
                handler(*view, args..., cx);
                view->notify();
            }
        };
    }
    // The log card's request of a poll pass: a frame only when what it shows changed since the
    // last render: its lines when open, their number when closed.
    void follow_log();
    // Whether the menu-bar item exists (answered by the menu-bar module; none at first).
    std::function<bool()> menu_bar_item_exists = [] { return false; };

    // The view's state: phones, sessions, jobs under way and page inputs. Pages read it directly.
    std::vector<DeviceInfo> devices;
    std::optional<std::string> device_error;
    std::optional<std::string> selected;
    std::unordered_map<std::string, DeviceProfile> profiles;
    std::unordered_map<SerialMode, Recommendation, SerialModeHash> recommendations;
    std::unordered_map<SerialMode, LaunchConfig, SerialModeHash> configs;
    SharedSessions sessions;
    Log log;
    std::vector<std::string> running;
    std::optional<std::pair<bool, std::string>> status;  // (ok, text)
    std::uint64_t status_stamp = 0;  // counts set_status: each new stamp is shown in view
    std::optional<TaskHandle<std::vector<DeviceInfo>>> devices_task;
    std::optional<std::pair<std::string, TaskHandle<DeviceProfile>>> inspecting;
    // The listing of each phone when its inspection started.
    std::unordered_map<std::string, ListedAs> inspected_as;
    std::optional<std::pair<Mode, TaskHandle<LaunchResult>>> launching;
    std::optional<TaskHandle<Nothing>> stop_task;
    std::optional<TaskHandle<WifiOutcome>> wifi_task;
    std::string wifi_control;  // the id of the control that started the Wi-Fi job of `wifi_task`
    std::optional<DoctorReport> doctor;
    std::optional<TaskHandle<DoctorReport>> doctor_task;
    std::shared_ptr<kit::TextInput> connect_input;
    std::optional<QrPairing> qr;
    std::shared_ptr<kit::TextInput> pair_address_input;
    std::shared_ptr<kit::TextInput> pair_code_input;
    std::vector<MdnsService> discovered;
    std::optional<TaskHandle<Discovery>> mdns_task;
    // The adb that answered that it can neither pair nor look (older than platform-tools 30):
    // pairing waits, and discovery does not ask, until another adb is found.
    std::optional<ToolStamp> adb_without_pairing;
    Remembered remembered;
    std::optional<std::set<std::string>> online;
    std::vector<SerialMode> start_queue;
    std::optional<TaskHandle<std::vector<std::string>>> reconnect_task;
    std::set<std::string> disconnected;
    std::unordered_map<std::string, std::uint8_t> battery;
    std::optional<TaskHandle<std::vector<BatteryLevel>>> battery_task;
    std::optional<std::string> dismissed_banner;
    Instant created_at;
    std::optional<Instant> last_refresh;
    std::optional<Instant> last_browse;
    std::optional<Instant> last_reconnect;
    std::optional<Instant> last_battery;
    bool log_expanded = false;
    PairMethod pair_method = PairMethod::Qr;
    Page page = Page::Mirror;

    // The clock of the timing rules.
    Now now;
    // The poll loop and the quit hook live as long as the view.
    std::optional<kit::Loop> poll;
    kit::Subscription quit_hook;

    explicit Pocketglass(Now now);

private:
    // The log's pushes and lines as of the last render.
    std::optional<std::uint64_t> rendered_pushes_;
    std::size_t rendered_lines_ = 0;
    // Whether the last render left something out because the sessions were busy (a launch held
    // their lock): the poll loop then asks for another frame.
    bool left_out_ = false;
    SaveNotices save_notices_;

    // The cards of the Wi-Fi page, in page order; drawing may create its text inputs and a QR
    // pairing.
    kit::Element pair_card();
    kit::Element qr_body();
    kit::Element code_body();
    kit::Element discovered_card();
    kit::Element address_card();
    kit::Element usb_card();
    kit::Element wifi_phones_card();
    kit::Element remembered_card(kit::App& cx);
    // Keeps a Wi-Fi job started by the page's control `control` (dropping an older handle) and
    // re-renders.
    void start_wifi(TaskHandle<WifiOutcome> task, std::string control);

    // The steps of `tick`, in their order; each returns whether the view changed.
    bool start_listing();
    bool take_listing();
    void listing_arrived(std::vector<DeviceInfo> list, bool& changed);
    bool inspect();
    // Drops what was learned of the phone behind `serial` (profile, settings, battery, an
    // inspection in flight), so that the phone listed there now is inspected afresh.
    void forget_phone(const std::string& serial);
    bool take_launch();
    bool take_stop();
    bool take_wifi();
    bool take_doctor();
    bool start_queued();
    bool take_reconnect();
    void auto_reconnect(kit::App& app);
    void take_battery();
    void read_battery();
    bool take_qr();
    bool take_discovery();
    void browse();
    bool copy_running();
    // The sentence for a failed save not yet told; the settings that worked also go to the
    // session log, beside the launch that learned them.
    std::optional<std::string> save_news(SavedFile file, const SaveNotices::Saved& saved);
    // Writes the remembered phones; the failure to tell, if any.
    std::optional<std::string> store_remembered();
    // A result that succeeded, with a failed save to tell after it: then shown as an error.
    void set_result(std::string message, const std::optional<std::string>& failure);
    // A Wi-Fi or QR result: forget the disconnect, remember and save the phone; the failure to
    // tell, if any.
    std::optional<std::string> remember_outcome(const WifiOutcome& outcome);
    bool is_ready(const std::string& serial) const;
    bool since(const std::optional<Instant>& then, std::chrono::milliseconds at_least) const;
};
