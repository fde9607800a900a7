// The page header and the status line of the mode, Wi-Fi and Settings pages.
#include "app.hpp"
#include "pages.hpp"
#include "ui.hpp"

namespace app {

// Builds a title in large bold main-text colour, with the subtitle under it in the secondary
// style, as one column; both views are copied or handed on, so the caller may pass temporaries.
kit::Element page_header(std::string_view title, std::string_view subtitle) {
    return kit::div()
        .flex_col()
        .gap(kit::rem(0.25))
        .child(kit::div()
                   .text_size(kit::rem(1.5))
                   .font_weight(700)
                   .text_color(ui::colors::main_text())
                   .child(kit::text(std::string(title))))
        .child(ui::secondary(subtitle));
}

// Only copies the label into an owned string; nothing is added, trimmed or laid out.
std::string h_flex_label(std::string_view label) { return std::string(label); }

}  // namespace app

kit::Element Pocketglass::page_column(std::string_view title, std::string_view subtitle) const {
    auto column = kit::div().flex_col().gap(kit::rem(1)).child(app::page_header(title, subtitle));
    // The status line sits right under the header only while a status is set; with no status the
    // column holds the header alone.
    if (auto line = status_line()) column.child(std::move(*line));
    return column;
}

// Gives nothing until set_status has run once. After that it shows a green check for ok and a red
// warning for a failure, tinted from the same colour at 10% for the fill and 25% for the border.
std::optional<kit::Element> Pocketglass::status_line() const {
    if (!status) return std::nullopt;
    const auto& [ok, message] = *status;
    kit::Hsla color = ok ? ui::colors::good() : ui::colors::bad();
    return kit::div()
        .id("status")
        .reveal(status_stamp)
        .flex_row()
        .w_full()
        .items_center()
        .gap(kit::rem(0.5))
        .py(kit::rem(0.75))
        .px(kit::rem(1))
        .rounded(kit::px(12))
        .border_1()
        .bg(color.opacity(0.1f))
        .border_color(color.opacity(0.25f))
        .child(
            kit::icon(ok ? "circle-check" : "triangle-alert").size(kit::px(15)).text_color(color))
        .child(kit::div()
                   .flex_1()
                   .text_size(kit::rem(0.875))
                   .text_color(ui::colors::main_text())
                   .child(kit::text(message)));
}

// Replaces any earlier status rather than queuing it, and bumps the stamp even when ok and text
// match the last call.
void Pocketglass::set_status(bool ok, std::string text) {
    status.emplace(ok, std::move(text));
    ++status_stamp;
}
