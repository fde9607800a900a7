// The main window's frame: the root with its gradient, the sidebar beside the scrolling content
// column (banner strip, then the page shown), the title-bar overlay where the window draws its
// own title bar, and the kit's layers.
#include <utility>

#include "app.hpp"
#include "browser.hpp"
#include "components.hpp"
#include "prefs.hpp"
#include "ui.hpp"
#include "window.hpp"

namespace {

constexpr float content_max_width = 860;

kit::Element page_shown(Pocketglass& view, kit::Window& window, kit::App& cx) {
    if (auto mode = page_mode(view.page)) return view.session_page(*mode, window, cx);
    switch (view.page) {
    case Page::Wifi: return view.wireless_page(window, cx);
    case Page::Doctor: return view.doctor_page(window, cx);
    default: return view.settings_page(window, cx);
    }
}

// What the content column shows: a page, for a mode page of the selected phone. Another one
// opens at its top.
std::string shown_key(const Pocketglass& view) {
    std::string key = std::to_string(static_cast<int>(view.page));
    if (page_mode(view.page) && view.selected) key += "|" + *view.selected;
    return key;
}

// The scrolling column: at most 860 px wide, centred in the room the scroll bar leaves on every
// page, so that it does not move sideways between a page that scrolls and one that fits.
kit::Element content_column(Pocketglass& view, kit::Window& window, kit::App& cx) {
    auto column = kit::div().flex_col().gap(kit::rem(1));
    if (auto banner = view.banner_strip(cx)) column.child(std::move(*banner));
    column.child(page_shown(view, window, cx));
    return kit::div()
        .id("content")
        .flex_1()
        .h_full()
        .min_w(kit::px(0))
        .overflow_y_scroll()
        .scrollbar_gutter_stable()
        .scroll_key(shown_key(view))
        .child(kit::div()
                   .w_full()
                   .max_w(kit::px(content_max_width))
                   .mx_auto()
                   .p(kit::rem(2))
                   .child(std::move(column)));
}

}  // namespace

kit::Element Pocketglass::render(kit::Window& window, kit::App& cx) {
    // Counted before the lines are read: a line pushed meanwhile makes the next pass ask.
    rendered_pushes_ = log.pushed();
    rendered_lines_ = log.size();
    left_out_ = false;
    auto root = kit::div()
                    .relative()
                    .size_full()
                    .text_color(ui::colors::main_text())
                    .bg(kit::linear_gradient(160, kit::stop(kit::hsla(0.67f, 0.42f, 0.14f, 1), 0),
                                             kit::stop(kit::hsla(0.68f, 0.30f, 0.07f, 1), 1)))
                    .child(kit::div()
                               .flex_row()
                               .size_full()
                               .child(sidebar(cx))
                               .child(content_column(*this, window, cx)));
    if (auto bar = kit::title_bar())
        root.child(kit::div()
                       .absolute()
                       .top(kit::px(0))
                       .left(kit::px(0))
                       .right(kit::px(0))
                       .child(std::move(*bar)));
    if (auto layer = kit::Root::dialog_layer(window, cx)) root.child(std::move(*layer));
    if (auto layer = kit::Root::notification_layer(window, cx)) root.child(std::move(*layer));
    return root;
}

kit::Element Pocketglass::render_prepared(kit::Window& window, kit::App& cx, Page other) {
    // Preparing a page is not showing it: drawing the Wi-Fi page would open a QR pairing and
    // drawing a mode page would make up the phone's settings, so the page is drawn with a
    // stand-in code and whatever it adds is put back.
    const Page shown = std::exchange(page, other);
    const auto kept_pushes = rendered_pushes_;
    const auto kept_lines = rendered_lines_;
    const bool kept_left_out = left_out_;
    auto kept_configs = configs;
    auto kept_recommendations = recommendations;
    const bool stand_in = !qr && !adb_without_pairing;
    if (stand_in)
        qr.emplace(qr_modules("WIFI:T:ADB;S:pocketglass-preparing;P:000000;;"),
                   std::make_shared<std::atomic<bool>>(false),
                   TaskHandle<WifiOutcome>(std::make_shared<tasks::Channel<WifiOutcome>>()));
    kit::Element tree = render(window, cx);
    page = shown;
    if (stand_in) qr.reset();
    configs = std::move(kept_configs);
    recommendations = std::move(kept_recommendations);
    rendered_pushes_ = kept_pushes;
    rendered_lines_ = kept_lines;
    left_out_ = kept_left_out;
    return tree;
}

std::optional<kit::Element> Pocketglass::banner_strip(kit::App& cx) {
    auto banner = prefs::banner(cx);
    if (!banner || dismissed_banner == banner->text) return std::nullopt;
    auto strip =
        kit::div()
            .flex_row()
            .w_full()
            .items_center()
            .gap(kit::rem(0.75))
            .py(kit::rem(0.75))
            .px(kit::rem(1))
            .rounded(kit::px(12))
            .bg(ui::colors::accent().opacity(0.12f))
            .border_1()
            .border_color(ui::colors::accent().opacity(0.30f))
            .child(kit::icon("megaphone").size(kit::px(15)).text_color(ui::colors::accent()))
            .child(kit::div()
                       .flex_1()
                       .text_size(kit::rem(0.875))
                       .text_color(ui::colors::main_text())
                       .child(kit::text(banner->text)));
    if (banner->link) {
        // The link was vetted when the configuration was read; the kit refuses anything but
        // http(s).
        strip.child(
            ui::ghost_button("banner-link", kit::Icon("external-link"), "Learn more", true,
                             [link = *banner->link](kit::App&) { (void)kit::open_url(link); }));
    }
    return std::move(strip).child(ui::icon_button(
        "banner-close", "close", listener([text = banner->text](Pocketglass& view, kit::App&) {
            view.dismissed_banner = text;
        })));
}
