// Helpers for tests of element trees and windows: find elements by id, read their texts and
// styles, click them as a click would, lay trees out with a deterministic measurer, and render
// views offscreen to PNG files. A library of their own (pocketglass_kit_testing), which only
// tests and benchmarks link: none of it is in the program.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layout.hpp"
#include "view.hpp"

namespace kit {
class App;
class Window;
}  // namespace kit

namespace kit::testing {

// The first element with `id` under `root` (depth first), or null.
const Element* find(const Element& root, const ElementId& id);
// Every text under `e`, in order (the kit's own, which the test probe uses too).
using kit::texts;
// Every icon name under `e`, in order.
std::vector<std::string> icons(const Element& e);
// Runs the click handler of the element `id` (a switch flips). False when there is no such
// element or it takes no click.
bool click(const Element& root, const ElementId& id, App& app);
// Flips the switch `id`: its change handler gets the opposite of its position.
bool toggle(const Element& root, const ElementId& id, App& app);
// Chooses option `index` of the choice control `control` (option ids are (control, index)).
bool choose(const Element& root, const std::string& control, std::size_t index, App& app);
// The position of the switch `id`, if it is one.
std::optional<bool> switch_state(const Element& root, const ElementId& id);
// The style in force for element `id`, with its hover style when `hovered`.
std::optional<StyleProps> style_of(const Element& root, const ElementId& id, bool hovered = false);

// Every character `advance` × the font size wide; lines `line` × the font size high unless the
// style gives a line height. Lines break as break_lines breaks them.
class FixedMeasurer : public TextMeasurer {
public:
    explicit FixedMeasurer(float advance = 0.6f, float line = 1.25f)
        : advance_(advance), line_(line) {}
    TextSize measure(std::string_view text, const TextStyle& style,
                     std::optional<float> max_width) override;

private:
    float advance_, line_;
};

// Lays `root` out at `width` × `height` with a fixed-advance measurer and a window's root text
// style (14 px); `hovered` ids get their hover style. The nodes refer to the elements of `root`,
// which must outlive them.
LayoutNode lay_out(const Element& root, float width, float height, const IdSet& hovered = {});
std::optional<Rect> box_of(const LayoutNode& laid, const ElementId& id);

// What a window shows of element `id` in its last layout: the part of its box inside the window
// and inside every box around it that clips (scroll containers); nothing when no part is.
std::optional<Rect> shown_part(const Window& window, const ElementId& id);
// Whether the window shows the whole of element `id`.
bool shows_whole(const Window& window, const ElementId& id);
// Clicks element `id` as the pointer would, in the middle of the part the window shows: press
// and release there. False when the window does not show it.
bool click_shown(Window& window, const ElementId& id);

// Makes a Qt application unless there is one: offscreen unless QT_QPA_PLATFORM says otherwise.
// It lives until end_qt, which the tests' main (test_main.cpp) calls after every test, so that
// each test meets a Qt application of its own as it would in a process of its own.
void ensure_qt();
// Ends the Qt application that ensure_qt made, if any, after the windows closed before.
void end_qt();
// Where tests leave pictures for people to look at: the environment's POCKETGLASS_TEST_OUTPUT_DIR,
// else the build's (a test target's compile definition), else a temporary folder; created.
std::filesystem::path output_dir(const char* build_default);
#ifdef POCKETGLASS_TEST_OUTPUT_DIR
inline std::filesystem::path output_dir() { return output_dir(POCKETGLASS_TEST_OUTPUT_DIR); }
#else
inline std::filesystem::path output_dir() { return output_dir(nullptr); }
#endif
// Lets go of the windows that were closed: the turn of the event loop that releases them, and
// the views they hold, runs now as it would in a running application.
void release_closed_windows();
// How many box pictures the caches `app`'s windows draw with have drawn (Window::icon_renders
// counts their icons).
std::size_t picture_renders(App& app);
// Renders `view` in an unshown window of `width` × `height` and saves it as a PNG file.
bool render_png(const std::shared_ptr<View>& view, App& app, float width, float height,
                const std::filesystem::path& path);

// A view that shows a fixed tree built by a function; handy for galleries and window tests.
class FnView : public View {
public:
    using Fn = std::function<Element(Window&, App&)>;
    explicit FnView(Fn fn) : fn_(std::move(fn)) {}
    Element render(Window& window, App& app) override { return fn_(window, app); }

private:
    Fn fn_;
};

// Lays out and paints trees into an offscreen image with the window's text and icon machinery;
// for benchmarks and for the painter's tests, which read its pixels.
class Canvas {
public:
    // `width` × `height` logical pixels at `ratio` device pixels each way.
    Canvas(App& app, float width, float height, double ratio = 1);
    ~Canvas();
    void frame(Element root);
    std::size_t icon_renders() const;
    // The colour of one device pixel of the last frame, not premultiplied.
    Rgba pixel(int x, int y) const;
    bool save_png(const std::filesystem::path& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kit::testing
