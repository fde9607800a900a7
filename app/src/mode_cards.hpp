// The setting cards of a mode page, below its phone card and status line: each edits the
// LaunchConfig of (selected phone, page mode) through Pocketglass::edit, except Auto-connect
// (the remembered phones) and the Session log (the shared log).
#pragma once

#include <functional>
#include <optional>

#include "app.hpp"
#include "element.hpp"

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

// The on-select callback of a segmented control: `write` stores the chosen value into the
// LaunchConfig of (selected phone, `mode`), if that configuration exists.
template <class T>
std::function<void(T, kit::App&)> edit_choice(Pocketglass& view, Mode mode,
                                              std::function<void(LaunchConfig&, T)> write) {
    return [weak = view.weak_from_this(), mode, write = std::move(write)](T value, kit::App&) {
        if (auto root = weak.lock()) root->edit(mode, [&](LaunchConfig& config) { write(config, value); });
    };
}

}  // namespace mode_cards
