// The Doctor page: the last report of the tool and phone checks as rows, and "Run again".
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "app.hpp"
#include "engine_version.hpp"
#include "pages.hpp"
#include "paths.hpp"
#include "strings.hpp"
#include "ui.hpp"

namespace {

// Renders the Doctor page from the view's last doctor report: rows for adb and scrcpy, then the
// rows for the phone listing, all drawn by check_row with an icon and colour chosen from the
// check's state. While doctor_task holds a value the button reads "Checking…" and is disabled, and
// before any report exists the card shows only a waiting line. A tool row fails when no path was
// found or when it is scrcpy with a version that parses as too old; otherwise it passes and shows
// where the tool was found.
enum class Check { Failed, Passed, Warning };

kit::Element check_row(Check state, std::string_view title, std::string_view detail) {
    struct Look {
        const char* icon;
        kit::Hsla color;
    };
    const Look looks[] = {{"circle-x", ui::colors::bad()},
                          {"circle-check", ui::colors::good()},
                          {"info", ui::colors::warning()}};
    // The array is indexed by the enum's value, so its entries must follow the order Failed,
    // Passed, Warning: Failed (0) gives the red circle-x, Warning (2) the info icon; a new
    // enumerator needs an entry here.
    const Look& look = looks[static_cast<int>(state)];
    return kit::div()
        .flex_row()
        .w_full()
        .items_start()
        .gap(kit::rem(0.75))
        .py(kit::rem(0.5))
        .child(kit::icon(look.icon).size(kit::px(16)).text_color(look.color))
        .child(kit::div()
                   .flex_col()
                   .flex_1()
                   .min_w(kit::px(0))
                   .gap(kit::px(2))
                   .child(kit::div()
                              .text_size(kit::rem(0.875))
                              .text_color(ui::colors::main_text())
                              .child(kit::text(std::string(title))))
                   .child(ui::muted(detail)));
}

std::string_view source_text(ToolSource source) {
    switch (source) {
    case ToolSource::BuiltIn: return "built into the app";
    case ToolSource::Runtime: return "downloaded runtime";
    case ToolSource::Homebrew: return "Homebrew";
    case ToolSource::Path: return "found on PATH";
    }
    // Reached only for a value outside the enumerators handled above; the source text is then
    // empty.
    return "";
}

// An engine known to be too old is found but of no use: every launch would fail.
bool too_old(Tool tool, const ToolCheck& check) {
    // Only scrcpy's version is judged; a missing version or one that does not parse counts as not
    // too old.
    if (tool != Tool::Scrcpy || !check.version) return false;
    auto version = engine_version::parse(*check.version);
    return version && engine_version::too_old(*version);
}

kit::Element tool_row(Tool tool, const ToolCheck& check) {
    std::string_view name = tool == Tool::Adb ? "adb" : "scrcpy";
    if (!check.path)
        return check_row(Check::Failed, fmt::format("{} not found", name),
                         strings::missing_tool_advice(tool, paths::runtime_dir()));
    // With a source the detail reads like "/usr/bin/adb (found on PATH)"; without one it is the
    // path alone.
    std::string where = check.source
                            ? fmt::format("{} ({})", *check.path, source_text(*check.source))
                            : *check.path;
    // A tool found with no version reads "adb: found".
    std::string title = fmt::format("{}: {}", name, check.version.value_or("found"));
    if (too_old(tool, check))
        return check_row(Check::Failed, title,
                         fmt::format("{} is too old. {}", where,
                                     strings::missing_tool_advice(tool, paths::runtime_dir())));
    return check_row(Check::Passed, title, where);
}

std::vector<kit::Element> phone_rows(
    const std::variant<std::vector<DeviceInfo>, std::string>& devices) {
    // A failed listing gives a single failed row carrying the error text.
    if (const auto* failure = std::get_if<std::string>(&devices))
        return {check_row(Check::Failed, "Could not list phones", *failure)};
    const auto& phones = std::get<std::vector<DeviceInfo>>(devices);
    if (phones.empty())
        return {check_row(Check::Warning, "No phone connected",
                          "Turn on USB debugging, plug in, and tap Allow on the phone.")};
    std::vector<kit::Element> rows;
    for (const auto& phone : phones) {
        // A ready phone passes with its connection type; any other state fails with that state's
        // adb error text.
        if (phone.ready())
            rows.push_back(check_row(Check::Passed, phone.display_name(),
                                     fmt::format("{} · ready", phone.wireless ? "Wi-Fi" : "USB")));
        else
            rows.push_back(check_row(Check::Failed, phone.display_name(),
                                     strings::adb_error(AdbError::BadState{phone.state})));
    }
    return rows;
}

}  // namespace

kit::Element Pocketglass::doctor_page(kit::Window&, kit::App&) {
    bool checking = doctor_task.has_value();
    auto rerun = listener([](Pocketglass& view, kit::App&) { view.run_doctor(); });
    auto card = ui::card().child(
        kit::div()
            .flex_row()
            .items_center()
            .justify_between()
            .child(ui::card_title("icons/stethoscope.svg", "Checks"))
            .child(ui::ghost_button("rerun", kit::Icon("icons/rotate-cw.svg"),
                                    checking ? "Checking…" : "Run again", !checking, rerun)));
    // No report yet, as on the first render before the checks finish.
    if (!doctor) {
        card.child(ui::muted("Checking tools and phones…"));
    } else {
        card.child(tool_row(Tool::Adb, doctor->adb))
            .child(tool_row(Tool::Scrcpy, doctor->scrcpy))
            .children(phone_rows(doctor->devices));
    }
    return kit::div()
        .flex_col()
        .gap(kit::rem(1))
        .child(app::page_header("Doctor",
                                "Checks the tools and your phone, and says what to do next."))
        .child(std::move(card));
}
