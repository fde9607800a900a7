// The application's own widget set: containers and text pieces (cards, rows, chips, steps, QR
// panel, icon tile) and buttons and choice controls (icon button, ghost button, call-to-action,
// segmented control). Each is a pure function returning a new element with fixed colours and
// sizes; none reads the kit's theme. Every interactive kind has exactly one hover style, below.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components.hpp"
#include "element.hpp"

namespace ui {

// Fixed colours of the palette.
namespace colors {
kit::Hsla main_text();
kit::Hsla secondary_text();
kit::Hsla muted_text();   // also disabled text
kit::Hsla accent();       // the palette's primary
kit::Hsla accent_dark();  // the palette's pressed primary, also the selected option
kit::Hsla white_at(float alpha);
// Status: live, connected, passed; a phone not ready, a warning; failed, dangerous.
kit::Hsla good();
kit::Hsla warning();
kit::Hsla bad();
}  // namespace colors

// Containers and text.
kit::Element card();
kit::Element card_title(kit::Icon icon, std::string_view title);
kit::Element setting_row(std::string_view label, std::string_view help, kit::Element control);
kit::Element chip(std::optional<kit::Icon> icon, std::string_view label, kit::Hsla color);
// A numbered step; `badge` is the side of the number's round badge in px.
kit::Element step(unsigned number, std::string_view title, std::string_view detail,
                  float badge = 22);
// A step in the way of the others: a warning sign in place of the number.
kit::Element alert_step(std::string_view title, std::string_view detail, float badge = 22);
kit::Element muted(std::string_view text);
kit::Element secondary(std::string_view text);
// A QR code: rows top first, modules left first, true is dark.
kit::Element qr(const std::vector<std::vector<bool>>& modules, float cell);
kit::Element icon_tile(kit::Icon icon, float size);

// Buttons. A disabled button drops its handler.
kit::Element icon_button(kit::ElementId id, kit::Icon icon, kit::ClickHandler on_click);
kit::Element ghost_button(kit::ElementId id, std::optional<kit::Icon> icon, std::string_view label,
                          bool enabled, kit::ClickHandler on_click);
kit::Element cta(kit::ElementId id, kit::Icon icon, std::string_view label, bool enabled,
                 bool danger, kit::ClickHandler on_click);

// The hover style of each interactive kind.
kit::Style icon_button_hover();
kit::Style ghost_button_hover();
kit::Style cta_hover(bool danger);
kit::Style segmented_option_hover();
kit::Style phone_row_hover();
kit::Style nav_item_hover();

// The segmented control's track and options: option i has the id (id, i); `on_click(i, cx)`
// is called for a click on option i.
kit::Element segmented_track(std::string_view id, const std::vector<std::string>& labels,
                             const std::vector<bool>& selected,
                             const std::function<void(std::size_t, kit::App&)>& on_click);

// A pill-shaped choice among values: the options whose value equals `selected` show selected;
// a click calls `on_select` with the option's value, also for the selected one.
template <class T>
kit::Element segmented(std::string_view id, const std::vector<std::pair<T, std::string>>& options,
                       const T& selected, std::function<void(T, kit::App&)> on_select) {
    std::vector<std::string> labels;
    std::vector<bool> chosen;
    for (const auto& [value, label] : options) {
        labels.push_back(label);
        chosen.push_back(value == selected);
    }
    // One copy of the callback and the value per option.
    std::vector<kit::ClickHandler> handlers;
    for (const auto& option : options)
        handlers.push_back(
            [on_select, value = option.first](kit::App& cx) { on_select(value, cx); });
    return segmented_track(id, labels, chosen,
                           [handlers](std::size_t i, kit::App& cx) { handlers[i](cx); });
}

}  // namespace ui
