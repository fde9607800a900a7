// A root view drawn in an unshown window for page tests: phones, profiles and sessions are put
// into the state directly (or started through the fake engine), and the frame or a page is
// rendered afresh for each look.
#pragma once

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "components.hpp"
#include "root_view_fixture.hpp"
#include "testing.hpp"
#include "theme.hpp"
#include "window.hpp"

// The element `id` under `root`; a test that looks for a missing one fails with its id.
inline const kit::Element& element(const kit::Element& root, const kit::ElementId& id) {
    const kit::Element* found = kit::testing::find(root, id);
    if (!found) throw std::runtime_error("no element " + id.to_string());
    return *found;
}

inline bool has(const std::vector<std::string>& texts, const std::string& text) {
    return std::ranges::find(texts, text) != texts.end();
}

class PageTest : public RootViewTest {
protected:
    std::shared_ptr<kit::Window> window;

    void SetUp() override {
        kit::testing::ensure_qt();
        theme::apply_theme(app);
        auto opened = kit::Window::open(app, {.width = 1120, .height = 780, .centered = false, .show = false},
                                        std::make_shared<kit::Root>(view));
        ASSERT_TRUE(opened) << opened.error();
        window = *opened;
    }
    void TearDown() override {
        if (window) window->close();
        // Else the view lives on after the test, and its QR pairing job with it.
        kit::testing::release_closed_windows();
    }

    kit::Element frame() { return view->render(*window, app); }
    kit::Element page(Mode mode) { return view->session_page(mode, *window, app); }

    DeviceInfo& add_phone(const std::string& serial, const std::string& state = "device",
                          std::optional<std::string> model = "Pixel_8", bool wireless = false) {
        return view->devices.emplace_back(DeviceInfo{.serial = serial, .state = state, .model = model,
                                                     .wireless = wireless});
    }
    DeviceProfile& add_profile(const std::string& serial, DeviceProfile profile = {}) {
        profile.serial = serial;
        if (profile.model.empty()) profile.model = "Pixel 8";
        if (profile.release.empty()) profile.release = "14";
        if (profile.sdk == 0) profile.sdk = 34;
        profile.audio_supported = profile.sdk >= 30;
        return view->profiles[serial] = profile;
    }
    // A listed, inspected and selected phone.
    void select_phone(const std::string& serial, bool wireless = false) {
        add_phone(serial, "device", "Pixel_8", wireless);
        add_profile(serial, {.brand = "google", .width = 1080, .height = 2400});
        view->selected = serial;
    }
    // Starts a real session through the fake engine and marks it running, as tick would.
    void start_session(const std::string& serial, Mode mode) {
        tools.add_phone(serial);
        auto guard = view->sessions->lock();
        ASSERT_TRUE(guard);
        ASSERT_TRUE((*guard)->launch(LaunchConfig{.serial = serial, .mode = mode, .max_size = 1280, .max_fps = 30}));
        view->running.push_back(serial);
        std::ranges::sort(view->running);
    }
};
