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
        auto opened =
            kit::Window::open(app, {.width = 1120, .height = 780, .centered = false, .show = false},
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

    // The window as the user meets it: element `id` as a new frame lays it out (valid until the
    // next frame), and the wheel turned at the middle of what the window shows of `id`, down
    // (> 0) or up.
    const kit::LayoutNode& laid(const kit::ElementId& id) {
        window->render_now();
        const kit::LayoutNode* found = kit::layout::find(*window->laid_out(), id);
        if (!found) throw std::runtime_error("no element " + id.to_string());
        return *found;
    }
    // The texts of the content column that run out of it: past the padding at its right, outside
    // any box that clips them.
    std::vector<std::string> texts_out_of_the_column() {
        const kit::LayoutNode& column = laid("content").children[0];
        float right = column.box.x + column.box.w - 28;  // 2 rem of padding
        std::vector<std::string> out;
        auto walk = [&](auto& self, const kit::LayoutNode& n) -> void {
            if (const auto* t = std::get_if<kit::TextContent>(&n.element->element_content());
                t && n.box.x + n.box.w > right + 0.5f)
                out.push_back(t->text);
            for (const auto& c : n.children)
                if (!c.clips) self(self, c);
        };
        walk(walk, column);
        return out;
    }
    void wheel_over(const kit::ElementId& id, float down) {
        window->render_now();
        auto part = kit::testing::shown_part(*window, id);
        if (!part) throw std::runtime_error("the window does not show " + id.to_string());
        window->wheel(part->x + part->w / 2, part->y + part->h / 2, -down);
        window->render_now();
    }
    kit::Element page(Mode mode) { return view->session_page(mode, *window, app); }

    DeviceInfo& add_phone(const std::string& serial, const std::string& state = "device",
                          std::optional<std::string> model = "Pixel_8", bool wireless = false) {
        return view->devices.emplace_back(
            DeviceInfo{.serial = serial, .state = state, .model = model, .wireless = wireless});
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
        ASSERT_TRUE((*guard)->launch(
            LaunchConfig{.serial = serial, .mode = mode, .max_size = 1280, .max_fps = 30}));
        view->running.push_back(serial);
        std::ranges::sort(view->running);
    }
};
