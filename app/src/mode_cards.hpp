// The setting cards of a mode page, below its phone card and status line: each edits the
// LaunchConfig of (selected phone, page mode) through Pocketglass::edit, except Auto-connect
// (the remembered phones) and the Session log (the shared log).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app.hpp"
#include "element.hpp"
#include "ui.hpp"

namespace mode_cards {

// What the cards of one render read.
struct CardContext {
    Pocketglass& view;
    const DeviceInfo& phone;
    Mode mode;
    const LaunchConfig& config;
    kit::App& cx;
};

// pages/config_cards.cpp
std::optional<kit::Element> smart_profile(const CardContext& c);
kit::Element camera(const CardContext& c);
kit::Element desktop(const CardContext& c);
kit::Element quality(const CardContext& c);
kit::Element options(const CardContext& c);
// pages/session_cards.cpp
kit::Element recording(const CardContext& c);
kit::Element input(const CardContext& c);
kit::Element auto_connect(const CardContext& c);
kit::Element session_log(Pocketglass& view);

template <class T>
using Options = std::vector<std::pair<T, std::string>>;
// How a control stores its value; not deduced, so that a plain lambda converts to it.
template <class T>
using Write = std::type_identity_t<void (*)(LaunchConfig&, T)>;

// A setting row with a segmented control: a choice goes through Pocketglass::edit for `mode`,
// so it lands in the configuration of the phone selected at the click, if that one exists.
template <class T>
kit::Element choice_row(const CardContext& c, Mode mode, std::string_view label,
                        std::string_view help, std::string_view id, const Options<T>& options,
                        const T& selected, Write<T> write) {
    auto on_select = c.view.listener<T>([mode, write](Pocketglass& root, T value, kit::App&) {
        root.edit(mode, [&](LaunchConfig& config) { write(config, value); });
    });
    return ui::setting_row(label, help, ui::segmented<T>(id, options, selected, on_select));
}

// A setting row with a switch bound to one boolean of the configuration.
inline kit::Element switch_row(const CardContext& c, Mode mode, std::string_view label,
                               std::string_view help, const char* id, bool LaunchConfig::*field) {
    return ui::setting_row(label, help, c.view.switch_(id, mode, c.config.*field, field, c.cx));
}

}  // namespace mode_cards
