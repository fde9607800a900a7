// The Wi-Fi page: its order of cards, and the pair card with its QR and pairing-code bodies.
// The page never runs adb itself; handlers check what was typed and start a Wi-Fi job.
#include <string>
#include <utility>
#include <vector>

#include "app.hpp"
#include "pages.hpp"
#include "pairing.hpp"
#include "strings.hpp"
#include "text.hpp"
#include "text_input.hpp"
#include "ui.hpp"

namespace {

// 5 px per module: a 25-module code makes a 165 px panel with its quiet zone.
constexpr float qr_cell_px = 5;

// A labelled column of one text input.
kit::Element field(std::string_view label, const std::shared_ptr<kit::TextInput>& input) {
    return kit::div()
        .flex_col()
        .gap(kit::rem(0.25))
        .child(ui::muted(label))
        .child(kit::text_input(input));
}

// An error replaces the waiting line entirely; without one, a 7 px accent dot stands beside the
// waiting text, and the dot keeps its size in a narrow row.
kit::Element pairing_state(const QrPairing& qr) {
    if (qr.error)
        return kit::div()
            .text_size(kit::rem(0.875))
            .text_color(ui::colors::warning())
            .child(kit::text(*qr.error));
    return kit::div()
        .flex_row()
        .items_center()
        .gap(kit::rem(0.5))
        .child(kit::div()
                   .w(kit::px(7))
                   .h(kit::px(7))
                   .flex_shrink_0()
                   .rounded_full()
                   .bg(ui::colors::accent()))
        .child(ui::secondary("Waiting for your phone to scan the code…"));
}

}  // namespace

// The discovered card is left out whenever no_pairing_reason gives a sentence; every other card is
// always added, in this order, below the pair card.
kit::Element Pocketglass::wireless_page(kit::Window&, kit::App& cx) {
    auto page = page_column("Wi-Fi", "Mirror without a cable on the same network.");
    page.child(pair_card());
    // An adb that cannot look finds nothing: the pair card says so, and no card waits for it.
    if (!no_pairing_reason()) page.child(discovered_card());
    return std::move(page)
        .child(address_card())
        .child(usb_card())
        .child(wifi_phones_card())
        .child(remembered_card(cx));
}

// Only one Wi-Fi job is held at a time: every job button reads `wifi_task` to disable itself, and
// `wifi_control` holds the id of the control that started the job so only that one shows its busy
// label.
void Pocketglass::start_wifi(TaskHandle<WifiOutcome> task, std::string control) {
    wifi_task = std::move(task);
    wifi_control = std::move(control);
}

// The QR session's error is compared by its message text, so a session that failed because adb
// lacks pairing counts the same as the `adb_without_pairing` flag.
bool Pocketglass::adb_cannot_pair() const {
    return adb_without_pairing || (qr && qr->error == strings::adb_error(AdbError::NoPairing{}));
}

bool Pocketglass::adb_missing() const {
    return device_error == strings::adb_error(AdbError::AdbMissing{});
}

// A missing adb outranks a missing pairing command, so with both only the AdbMissing message is
// returned.
std::optional<std::string> Pocketglass::no_pairing_reason() const {
    if (adb_missing()) return strings::adb_error(AdbError::AdbMissing{});
    if (adb_cannot_pair()) return strings::adb_error(AdbError::NoPairing{});
    return std::nullopt;
}

kit::Element Pocketglass::pair_card() {
    auto title = ui::card_title("smartphone", "Pair a phone (Android 11 and newer)");
    // Said once, in place of a code that could never be scanned.
    if (auto reason = no_pairing_reason())
        return ui::card()
            .child(std::move(title))
            .child(kit::div().id("pair-unavailable").child(ui::secondary(*reason)));
    // Built in a fixed order, QR first, which is the order of the segments in the header.
    std::vector<std::pair<PairMethod, std::string>> methods;
    for (PairMethod m : {PairMethod::Qr, PairMethod::Code})
        methods.emplace_back(m, pair_method_label(m));
    // Choosing QR starts a session only when none exists, so picking QR again keeps the code on
    // screen; choosing Code drops the session.
    auto choose = listener<PairMethod>([](Pocketglass& view, PairMethod method, kit::App&) {
        view.pair_method = method;
        if (method == PairMethod::Qr && !view.qr) view.start_qr();
        if (method == PairMethod::Code) view.qr.reset();  // raises its cancel flag
    });
    auto header =
        kit::div()
            .flex_row()
            .flex_wrap()
            .justify_between()
            .items_center()
            .gap(kit::rem(0.75))
            .child(std::move(title))
            .child(ui::segmented<PairMethod>("pair-method", methods, pair_method, choose));
    // The body follows `pair_method`: the QR body or the typed-code body, never both.
    return ui::card()
        .child(std::move(header))
        .child(ui::muted(
            "Phone and computer on the same Wi-Fi. On the phone, open Settings → Developer "
            "options → Wireless debugging and turn it on. (No Developer options? Settings → "
            "About phone → tap Build number 7 times.)"))
        .child(pair_method == PairMethod::Qr ? qr_body() : code_body());
}

kit::Element Pocketglass::qr_body() {
    // Drawing the QR method always shows a live code.
    if (!qr) start_qr();
    // A new code replaces the running session and clears any status line left by the previous
    // attempt.
    auto new_code = listener([](Pocketglass& view, kit::App&) {
        view.start_qr();
        view.status.reset();
    });
    auto steps =
        kit::div()
            .flex_col()
            .flex_1()
            .min_w(kit::px(240))
            .gap(kit::rem(0.75))
            .child(ui::step(1, "Open Wireless debugging",
                            "Settings → Developer options → Wireless debugging."))
            .child(ui::step(2, "Tap \"Pair device with QR code\"", "The phone's camera opens."))
            .child(
                ui::step(3, "Scan this code",
                         "Pocketglass pairs and connects by itself. The code works for 3 minutes."))
            .child(pairing_state(*qr))
            .child(kit::div().flex_row().child(
                ui::ghost_button("qr-new", kit::Icon("refresh-cw"), "New code", true, new_code)));
    // The header wraps, so with less width than the 165 px code plus the 240 px minimum of the
    // steps, the steps drop below the code.
    return kit::div()
        .flex_row()
        .flex_wrap()
        .items_start()
        .gap(kit::rem(1.5))
        .child(ui::qr(qr->modules, qr_cell_px))
        .child(std::move(steps));
}

// The inputs are created once and kept on the view, so typed text survives each redraw of the
// page.
kit::Element Pocketglass::code_body() {
    if (!pair_address_input) pair_address_input = kit::TextInput::create("192.168.1.42:41234");
    if (!pair_code_input) pair_code_input = kit::TextInput::create("123456");
    // Busy means any Wi-Fi job, not just a pairing, so Pair stays disabled while, say, a connect
    // runs.
    bool busy = wifi_task.has_value();
    // The handler holds the inputs themselves and reads their text at click time, not at render
    // time.
    auto pair = listener([address_input = pair_address_input, code_input = pair_code_input](
                             Pocketglass& view, kit::App&) {
        std::string address(text::trim(address_input->text()));
        std::string code(text::trim(code_input->text()));
        // The address is checked first: with both wrong only its message shows.
        std::optional<PairError> invalid;
        if (!pairing::normalize_pair_address(address)) invalid = PairError::InvalidAddress{};
        else if (!pairing::normalize_code(code)) invalid = PairError::InvalidCode{};
        // Nothing is started on a bad entry; the status shows the error message instead.
        if (invalid) {
            view.set_status(false, strings::pair_error(*invalid));
            return;
        }
        // The status is set before the job is spawned, so the hint shows while pairing runs.
        view.set_status(true, "Pairing… keep the dialog open on the phone.");
        // The control id matches the Pair button's id, so the busy label lands on it.
        view.start_wifi(tasks::spawn([address, code] { return jobs::pair_code(address, code); }),
                        "pair-code");
    });
    auto fields =
        kit::div()
            .flex_row()
            .flex_wrap()
            .items_end()
            .gap(kit::rem(0.5))
            .child(field("IP address & port", pair_address_input).flex_1().min_w(kit::px(200)))
            .child(field("Pairing code", pair_code_input).w(kit::px(140)))
            .child(ui::ghost_button("pair-code", kit::Icon("link"), busy ? "Pairing…" : "Pair",
                                    !busy, pair));
    return kit::div()
        .flex_col()
        .gap(kit::rem(0.75))
        .child(ui::step(1, "Tap \"Pair device with pairing code\"",
                        "On the Wireless debugging screen. Keep that dialog open."))
        .child(ui::step(2, "Type what the dialog shows",
                        "Its IP address & port, and the six-digit Wi-Fi pairing code."))
        .child(std::move(fields));
}
