// Test helpers on element trees, layout and offscreen windows.
#include "testing.hpp"

#include <QApplication>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "kit_theme.hpp"
#include "paint.hpp"
#include "qt_text.hpp"
#include "window.hpp"

namespace kit::testing {

namespace {

// Visits `e` before its children, depth first, so callers see elements in tree order.
template <class F>
void walk(const Element& e, const F& f) {
    f(e);
    for (const auto& c : e.child_elements()) walk(c, f);
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a two-byte "é" counts
// once.
std::size_t code_points(std::string_view s) {
    return static_cast<std::size_t>(
        std::ranges::count_if(s, [](char c) { return (c & 0xc0) != 0x80; }));
}

}  // namespace

// Depth first; the first match in tree order wins when an id repeats, and null comes back when
// none matches.
const Element* find(const Element& root, const ElementId& id) {
    if (root.element_id() && *root.element_id() == id) return &root;
    for (const auto& c : root.child_elements())
        if (const Element* f = find(c, id)) return f;
    return nullptr;
}

std::vector<std::string> icons(const Element& e) {
    std::vector<std::string> out;
    walk(e, [&](const Element& x) {
        if (const auto* i = std::get_if<IconContent>(&x.element_content()))
            out.push_back(i->icon.name);
    });
    return out;
}

// A switch is toggled through its change handler rather than clicked; false means the id is absent
// or the element takes no clicks.
bool click(const Element& root, const ElementId& id, App& app) {
    const Element* e = find(root, id);
    if (!e) return false;
    if (std::holds_alternative<SwitchContent>(e->element_content())) return toggle(root, id, app);
    ClickHandler handler = e->click_handler();
    if (!handler) return false;
    handler(app);
    return true;
}

// Hands the handler the opposite of the switch's current state; false when there is no switch
// under `id` or it has no handler.
bool toggle(const Element& root, const ElementId& id, App& app) {
    const Element* e = find(root, id);
    const auto* sw = e ? std::get_if<SwitchContent>(&e->element_content()) : nullptr;
    if (!sw || !sw->on_change) return false;
    ChangeHandler change = sw->on_change;
    change(!sw->on, app);
    return true;
}

// Clicks the element whose id is the control's name with `index`.
bool choose(const Element& root, const std::string& control, std::size_t index, App& app) {
    return click(root, ElementId(control, index), app);
}

std::optional<bool> switch_state(const Element& root, const ElementId& id) {
    const Element* e = find(root, id);
    const auto* sw = e ? std::get_if<SwitchContent>(&e->element_content()) : nullptr;
    if (!sw) return std::nullopt;
    return sw->on;
}

std::optional<StyleProps> style_of(const Element& root, const ElementId& id, bool hovered) {
    const Element* e = find(root, id);
    if (!e) return std::nullopt;
    return e->resolved_style(hovered);
}

// Each code point is `advance_ * style.size` wide. For example, an advance of 0.5 at size 14 makes
// "abc" 21 wide. A positive line_height wins over `line_ * size`; nowrap drops `max_width`, and
// the height is the line count times the line height.
TextSize FixedMeasurer::measure(std::string_view text, const TextStyle& style,
                                std::optional<float> max_width) {
    float cw = advance_ * style.size;
    float lh = style.line_height > 0 ? style.line_height : line_ * style.size;
    auto width = [cw](std::string_view piece) {
        return static_cast<float>(code_points(piece)) * cw;
    };
    auto lines =
        break_lines(text, style.nowrap ? std::nullopt : max_width, width, style.break_anywhere);
    float widest = 0;
    for (auto l : lines) widest = std::max(widest, width(l));
    return {widest, static_cast<float>(lines.size()) * lh};
}

LayoutNode lay_out(const Element& root, float width, float height, const IdSet& hovered) {
    // One measurer shared by every call, with fixed metrics so layouts do not depend on installed
    // fonts.
    static FixedMeasurer measurer;
    LayoutInput input{.rem = 14,
                      .measurer = &measurer,
                      .hovered = &hovered,
                      .root_text = window_text(14, black())};
    // No previous layout is passed, so each call lays the tree out from scratch at a rem of 14.
    return layout::compute(root, width, height, input);
}

std::optional<Rect> box_of(const LayoutNode& laid, const ElementId& id) {
    const LayoutNode* n = layout::find(laid, id);
    if (!n) return std::nullopt;
    return n->box;
}

namespace {

// Boxes that only touch, or do not meet at all, give nothing, because `right <= x` is excluded.
std::optional<Rect> intersect(const Rect& a, const Rect& b) {
    float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    float right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
    if (right <= x || bottom <= y) return std::nullopt;
    return Rect{x, y, right - x, bottom - y};
}

// The part of `id`'s box within `clip` and the clipping boxes on the way down to it.
std::optional<Rect> shown_under(const LayoutNode& n, const ElementId& id, const Rect& clip) {
    // The element's own clipping does not narrow its own box; only the clips of its ancestors do.
    if (n.id() && *n.id() == id) return intersect(n.box, clip);
    Rect inner = clip;
    // A clipping node narrows the clip to its padding box; nothing left there means the element
    // cannot be seen.
    if (n.clips) {
        auto cut = intersect(clip, n.padding_box());
        if (!cut) return std::nullopt;
        inner = *cut;
    }
    // Only the child that holds `id` is followed.
    for (const auto& c : n.children)
        if (layout::find(c, id)) return shown_under(c, id, inner);
    return std::nullopt;
}

}  // namespace

// Null until the window has laid out a tree; the visible area is the window's own rectangle from
// 0, 0.
std::optional<Rect> shown_part(const Window& window, const ElementId& id) {
    const LayoutNode* laid = window.laid_out();
    if (!laid) return std::nullopt;
    return shown_under(*laid, id, {0, 0, window.width(), window.height()});
}

// True only when no window edge or clipping ancestor cuts off any part of the box.
bool shows_whole(const Window& window, const ElementId& id) {
    auto part = shown_part(window, id);
    return part && window.laid_out() && *part == layout::find(*window.laid_out(), id)->box;
}

// Press and release go to the centre of the part that is shown, not of the whole box, so both land
// on the element even when it is partly scrolled or clipped away; the window counts that as a
// click.
bool click_shown(Window& window, const ElementId& id) {
    auto part = shown_part(window, id);
    if (!part) return false;
    float x = part->x + part->w / 2, y = part->y + part->h / 2;
    window.pointer_press(x, y);
    window.pointer_release(x, y);
    return true;
}

namespace {

// A Qt application with the command line it was made from, which it keeps referring to.
struct TestQtApp {
    // Declared before `app`, so they are built before it and destroyed after it, and the `argv`
    // pointers stay valid for the application's whole life.
    std::string name = "pocketglass-tests", flag = "-platform", platform = "offscreen";
    // QApplication keeps a reference to this count, so it is a member rather than a temporary.
    int argc;
    std::array<char*, 4> argv;
    QApplication app;

    // Offscreen unless QT_QPA_PLATFORM names a platform: a flag, so that the environment of
    // processes the test starts stays as it was.
    TestQtApp()
        : argc(std::getenv("QT_QPA_PLATFORM") ? 1 : 3),
          argv{name.data(), flag.data(), platform.data(), nullptr},
          app(argc, argv.data()) {}
};

// The application made by ensure_qt, if any; end_qt empties it.
std::unique_ptr<TestQtApp>& test_qt_app() {
    static std::unique_ptr<TestQtApp> made;
    return made;
}

}  // namespace

// An application made elsewhere is left alone; it is not stored here, so end_qt will not end it
// either.
void ensure_qt() {
    if (QCoreApplication::instance()) return;
    test_qt_app() = std::make_unique<TestQtApp>();
}

void end_qt() {
    // Deferred deletions run first, so windows closed during the test are released while their
    // application still exists.
    if (!test_qt_app()) return;
    release_closed_windows();
    test_qt_app().reset();
}

// A non-empty POCKETGLASS_TEST_OUTPUT_DIR wins, then `build_default`, then a folder in the
// temporary directory. create_directories throws when it cannot make the folder.
std::filesystem::path output_dir(const char* build_default) {
    const char* env = std::getenv("POCKETGLASS_TEST_OUTPUT_DIR");
    std::filesystem::path dir =
        env && *env     ? env
        : build_default ? build_default
                        : std::filesystem::temp_directory_path() / "pocketglass-screenshots";
    std::filesystem::create_directories(dir);
    return dir;
}

std::size_t picture_renders(App& app) { return drawing(app)->painter.picture_renders(); }

// The window is neither shown nor centred, and it is closed and released before returning, so it
// does not outlast the call. False when it fails to open or the PNG is not written.
bool render_png(const std::shared_ptr<View>& view, App& app, float width, float height,
                const std::filesystem::path& path) {
    ensure_qt();
    auto window = Window::open(
        app, {.width = width, .height = height, .centered = false, .show = false}, view);
    if (!window) return false;
    bool ok = (*window)->save_png(path);
    (*window)->close();
    release_closed_windows();
    return ok;
}

void release_closed_windows() {
    // Sending DeferredDelete events by hand deletes objects whose deleteLater is pending even
    // though no event loop is running; the events posted by those deletions are then processed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

struct Canvas::Impl {
    App* app;
    QImage image;
    std::shared_ptr<Drawing> drawing;  // the App's, shared with its windows and canvases
    // Holds the tree as well as its layout, because the next frame's layout starts from it.
    std::unique_ptr<LaidTree> last;    // the last frame's
    // The theme of `last`; a different theme makes the next frame lay out from scratch.
    Theme laid_theme;
    IdSet had_scrollbar;
};

Canvas::Canvas(App& app, float width, float height, double ratio)
    : impl_(std::make_unique<Impl>()) {
    ensure_qt();
    impl_->app = &app;
    impl_->drawing = drawing(app);
    // Device size is the logical size truncated to whole pixels, then scaled: 100.7 × 50 at ratio
    // 1.5 gives 150 × 75.
    impl_->image = QImage(QSize(static_cast<int>(width), static_cast<int>(height)) * ratio,
                          QImage::Format_ARGB32_Premultiplied);
    impl_->image.setDevicePixelRatio(ratio);
    impl_->image.setDotsPerMeterX(3780);
    impl_->image.setDotsPerMeterY(3780);
    // Touched now, as a window's surface is before its frames: a surface of 128 KiB or more is a
    // mapping of its own (see pin_mapping_threshold), whose first touch a frame should not count.
    impl_->image.fill(Qt::transparent);
}

Canvas::~Canvas() = default;

void Canvas::frame(Element root) {
    Impl& m = *impl_;
    const Theme& t = theme(*m.app);
    // As the window does: the new tree's layout starts from the last frame's.
    auto next = std::make_unique<LaidTree>(std::move(root));
    LayoutInput input{.rem = t.font_size,
                      .measurer = &m.drawing->measurer,
                      .root_text = window_text(t.font_size, t.colors.foreground),
                      .had_scrollbar = &m.had_scrollbar,
                      .previous = m.last && m.laid_theme == t ? &m.last->laid : nullptr};
    QSizeF size = m.image.deviceIndependentSize();
    next->laid = layout::compute(next->tree, static_cast<float>(size.width()),
                                 static_cast<float>(size.height()), input);
    m.last = std::move(next);
    m.laid_theme = t;
    // Computed from the new layout for the next frame, so scroll bars stay put from frame to
    // frame.
    m.had_scrollbar = layout::with_scrollbar(m.last->laid);
    QPainter p(&m.image);
    // The image is reused, so the background has to cover the last frame's pixels before this
    // frame is painted.
    p.fillRect(QRectF(QPointF(0, 0), m.image.deviceIndependentSize()), qcolor(t.colors.background));
    m.drawing->painter.paint(p, m.last->laid, t, t.font_size, PaintState{});
}

std::size_t Canvas::icon_renders() const { return impl_->drawing->painter.icon_renders(); }

// `x` and `y` are device pixels of the image, not logical ones; each channel is between 0 and 1.
Rgba Canvas::pixel(int x, int y) const {
    QColor c = impl_->image.pixelColor(x, y);
    return {static_cast<float>(c.redF()), static_cast<float>(c.greenF()),
            static_cast<float>(c.blueF()), static_cast<float>(c.alphaF())};
}

bool Canvas::save_png(const std::filesystem::path& path) const {
    return impl_->image.save(QString::fromStdString(path.string()), "PNG");
}

}  // namespace kit::testing
