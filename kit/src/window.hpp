// Windows: a window hosts one view. It renders the view's tree, lays it out, paints it, and
// handles the pointer by element id: hover (repaint), click (press and release on the same
// element), cursor shape, wheel and scroll-bar scrolling per scrolling element id, and it places
// the line editors of text inputs. Hover state and scroll offsets survive re-renders; what the
// tree asks of the offsets (Element::scroll_key, follow_end, reveal) is settled after each
// layout. Text in a window breaks inside a word that is longer than its line (window_text).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layout.hpp"
#include "view.hpp"

namespace kit {

struct WindowOptions {
    float width = 1120, height = 780;
    float min_width = 0, min_height = 0;
    bool centered = true;
    std::string title;
    bool show = true;  // off for offscreen rendering
};

class Window : public std::enable_shared_from_this<Window> {
public:
    // Opens a window showing `view`. The App keeps it (see OpenWindows) until it closes.
    static std::expected<std::shared_ptr<Window>, std::string> open(App& app, WindowOptions options,
                                                                    std::shared_ptr<View> view);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Asks for a new frame, which renders the view anew; several calls make one frame.
    void notify();
    void activate();
    void close();
    bool is_open() const;
    bool is_active() const;
    float rem_size() const;
    void set_rem_size(float px);
    App& app() const;
    const std::shared_ptr<View>& view() const;
    void on_closed(std::function<void()> callback);

    // Renders, lays out and places everything now rather than at the next frame.
    void render_now();
    // Lays out and draws `trees`, frames this window may show next, at the window's size at a
    // later turn of the UI thread, into the caches the App's windows share: their first frame
    // then finds its texts measured and shaped and its pictures drawn. `done` runs after that
    // (or when it could not be done).
    void warm_up(std::vector<Element> trees, std::function<void()> done = {});
    void resize(float width, float height);
    // The window's size in logical pixels; 0 × 0 once it is closed.
    float width() const;
    float height() const;
    bool save_png(const std::filesystem::path& path);
    const LayoutNode* laid_out() const;
    std::size_t icon_renders() const;
    // Trees that warm-ups of the App's windows have prepared so far.
    std::size_t prepared_trees() const;
    // Layouts of the tree so far: a render that changes nothing adds none.
    std::size_t layouts() const;
    // Renders of the view so far.
    std::size_t renders() const;
    // Pointer input in window coordinates, as the window receives it (tests drive it too).
    void pointer_move(float x, float y);
    void pointer_press(float x, float y);
    void pointer_release(float x, float y);
    void wheel(float x, float y, float dy);
    Cursor cursor() const;
    const IdSet& hovered() const;

    struct Impl;

private:
    Window() = default;
    std::unique_ptr<Impl> impl_;
};

// The open windows of an App (an application-wide value). App::refresh_windows asks each for a
// new frame.
struct OpenWindows {
    std::vector<std::shared_ptr<Window>> windows;
};

}  // namespace kit
