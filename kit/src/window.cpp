// The window: a QWidget surface that renders its view into an element tree, lays it out and
// paints it, and turns pointer events into hover, clicks, cursors and scrolling by element id.
// A frame is: render (when asked: the view notified, the App refreshed its windows, the window
// opened), layout, place the line editors, repaint. A render that gives the tree of the last frame
// again lays out and paints nothing: the window only takes its handlers.
#include "window.hpp"

#include <malloc.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "application.hpp"
#include "kit_theme.hpp"
#include "line_editor.hpp"
#include "paint.hpp"
#include "qt_text.hpp"
#include "test_probe.hpp"
#include "window_place.hpp"
#include "x11_desktop.hpp"

namespace kit {

View::~View() = default;

void View::notify() {
    ++requests_;
    if (window_) window_->notify();
}

Root::Root(std::shared_ptr<View> view) : view_(std::move(view)) {}

Element Root::render(Window& window, App& app) {
    window.set_rem_size(theme(app).font_size);
    return view_ ? view_->render(window, app) : div();
}

void Root::attach(Window* window) {
    View::attach(window);
    if (view_) view_->attach(window);
}

std::optional<Element> Root::dialog_layer(Window&, App&) { return std::nullopt; }

std::optional<Element> Root::notification_layer(Window&, App&) { return std::nullopt; }

namespace {

class Surface;

// What a press landed on: its id, or for an element without one its place in the tree.
struct Target {
    std::optional<ElementId> id;
    std::vector<std::size_t> path;
    bool operator==(const Target&) const = default;
};

Qt::CursorShape qt_cursor(Cursor c) {
    switch (c) {
    case Cursor::Pointer: return Qt::PointingHandCursor;
    case Cursor::Text: return Qt::IBeamCursor;
    case Cursor::Grab: return Qt::OpenHandCursor;
    case Cursor::Default: break;
    }
    return Qt::ArrowCursor;
}

bool clickable(const LayoutNode& n) {
    return n.element->click_handler() ||
           std::holds_alternative<SwitchContent>(n.element->element_content());
}

// The frame a window manager put around the App's last window: the next one is placed with it.
// Before any window has been framed, room for a title bar is left.
struct SeenFrame {
    QMargins margins{4, 32, 4, 4};
};

// Runs `then` at the next turn after the window's first exposure, when a window manager has
// framed and placed it.
class AfterFirstExposure : public QObject {
public:
    AfterFirstExposure(QWindow& window, QObject& context, std::function<void()> then)
        : QObject(&window), context_(&context), then_(std::move(then)) {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, context_, std::move(then_));
            deleteLater();
        }
        return false;
    }

private:
    QObject* context_;
    std::function<void()> then_;
};

// How the test probe names what a press went to.
std::string probe_name(const Target& t) { return t.id ? t.id->to_string() : std::string(); }

}  // namespace

struct Window::Impl {
    Window* owner = nullptr;
    App* app = nullptr;
    std::shared_ptr<View> view;
    WindowOptions options;
    Surface* surface = nullptr;  // owned by Qt; null once closed
    bool open = false;
    std::vector<std::function<void()>> closed_callbacks;
    Subscription refresh;  // App::refresh_windows reaches this window through it

    std::unique_ptr<LaidTree> frame;  // what the window shows; none before the first render
    bool frame_pending = false;
    float rem = 14;
    float laid_rem = 0;  // the rem size and the theme of the last layout
    Theme laid_theme;
    std::size_t layouts = 0, renders = 0;
    bool unpainted = false;            // laid out since it was last painted
    std::shared_ptr<Drawing> drawing;  // the App's, shared with its other windows; while open

    IdSet hovered;
    ScrollOffsets scroll;
    std::unordered_map<ElementId, std::string, ElementIdHash>
        scroll_keys;  // as each container showed last
    std::unordered_map<ElementId, std::uint64_t, ElementIdHash>
        revealed;         // the stamp each element showed last
    IdSet following;      // the containers that follow their end, as laid out last
    IdSet had_scrollbar;  // the containers that kept room for their bar, as laid out last
    std::optional<QPointF> pointer;
    std::optional<Target> pressed;
    std::optional<ElementId> dragging;  // the scroll container whose thumb is dragged
    float drag_start_y = 0, drag_start_offset = 0;
    Cursor cursor = Cursor::Default;
    std::vector<std::weak_ptr<TextInput>> placed;

    void schedule();
    void rebuild();
    bool same_frame(const Element& next) const;
    void take_handlers(Element next);
    void relayout(std::unique_ptr<const LaidTree> last = nullptr);
    LayoutNode lay_out(std::unique_ptr<const LaidTree> last = nullptr);
    bool settle_scroll();
    void settle(
        const LayoutNode& n, std::vector<const LayoutNode*>& scrollers, bool& key_changed,
        std::vector<std::pair<const LayoutNode*, std::vector<const LayoutNode*>>>& to_reveal);
    bool bring_into_view(const Rect& target, const std::vector<const LayoutNode*>& scrollers);
    void scroll_to(const LayoutNode& n, float offset);
    void place_inputs();
    void place_input(const LayoutNode& n, const QRectF& clip,
                     std::vector<std::weak_ptr<TextInput>>& now);
    void update_pointer();
    void point_at(std::optional<QPointF> at);
    PaintState paint_state() const;
    std::vector<const LayoutNode*> path_at(float x, float y) const;
    std::optional<Target> target_at(float x, float y) const;
    const LayoutNode* node_of(const Target& t) const;
    void closed();
    void repaint();
    void fit_screen(QScreen& screen, QMargins frame);
    void keep_frame_on_screen();
    QSizeF frame_size() const;
    std::optional<test_probe::Pointer> probed_pointer() const;
    void tell_probe() const;
};

namespace {

class Surface : public QWidget {
public:
    explicit Surface(Window::Impl& impl) : impl_(impl) {
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
        return QWidget::eventFilter(watched, event);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!impl_.frame) impl_.rebuild();
        QPainter p(this);
        p.fillRect(QRectF(QPointF(0, 0), impl_.frame_size()),
                   qcolor(theme(*impl_.app).colors.background));
        impl_.drawing->painter.paint(p, impl_.frame->laid, theme(*impl_.app), impl_.rem,
                                     impl_.paint_state());
        impl_.unpainted = false;
        if (test_probe::enabled())
            test_probe::frame_painted(winId(), static_cast<float>(width()),
                                      static_cast<float>(height()), impl_.frame->laid,
                                      impl_.probed_pointer(), !impl_.frame_pending,
                                      impl_.drawing->painter.cache_use());
        impl_.app->first_frame_done();
    }
    void resizeEvent(QResizeEvent*) override {
        cover_unpainted();
        if (impl_.frame) impl_.relayout();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        impl_.owner->pointer_move(static_cast<float>(e->position().x()),
                                  static_cast<float>(e->position().y()));
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        setFocus(Qt::MouseFocusReason);
        impl_.owner->pointer_press(static_cast<float>(e->position().x()),
                                   static_cast<float>(e->position().y()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        impl_.owner->pointer_release(static_cast<float>(e->position().x()),
                                     static_cast<float>(e->position().y()));
    }
    void wheelEvent(QWheelEvent* e) override {
        float dy = e->pixelDelta().isNull()
                       ? static_cast<float>(e->angleDelta().y()) / 120.0f * 48.0f
                       : static_cast<float>(e->pixelDelta().y());
        impl_.owner->wheel(static_cast<float>(e->position().x()),
                           static_cast<float>(e->position().y()), dy);
    }
    // A window that grows or is shown under a still pointer only learns of it here.
    void enterEvent(QEnterEvent* e) override {
        impl_.owner->pointer_move(static_cast<float>(e->position().x()),
                                  static_cast<float>(e->position().y()));
    }
    void leaveEvent(QEvent*) override { impl_.point_at(std::nullopt); }
    void closeEvent(QCloseEvent* e) override {
        QWidget::closeEvent(e);
        impl_.closed();
    }

public:
    // In the window's background, which every frame starts from.
    void cover_unpainted() {
        x11_desktop::cover_unpainted(*this,
                                     qcolor(theme(*impl_.app).colors.background).rgb() & 0xffffff);
    }

private:
    Window::Impl& impl_;
};

}  // namespace

void Window::Impl::repaint() {
    if (surface) surface->update();
}

void Window::Impl::schedule() {
    if (frame_pending || !surface) return;
    frame_pending = true;
    tell_probe();
    QTimer::singleShot(0, surface, [this] {
        frame_pending = false;
        rebuild();
    });
}

// Whether the frame painted last is all there is to show: tests click only on such frames.
void Window::Impl::tell_probe() const { test_probe::settled(!frame_pending && !unpainted); }

std::optional<test_probe::Pointer> Window::Impl::probed_pointer() const {
    if (!pointer) return std::nullopt;
    test_probe::Pointer p{.x = static_cast<float>(pointer->x()),
                          .y = static_cast<float>(pointer->y())};
    if (auto t = target_at(p.x, p.y)) p.target = probe_name(*t);
    return p;
}

void Window::Impl::rebuild() {
    ++renders;
    Element next = view ? view->render(*owner, *app) : div();
    if (frame && same_frame(next)) {
        take_handlers(std::move(next));
        tell_probe();
        return;
    }
    // The new tree's first layout starts from the sizes of the last frame.
    relayout(std::exchange(frame, std::make_unique<LaidTree>(std::move(next))));
}

// Everything a layout and its painting depend on, besides what changes lay out anew at once
// (size, hover, scroll offsets): the tree, the rem size and the theme.
bool Window::Impl::same_frame(const Element& next) const {
    return laid_rem == rem && laid_theme == theme(*app) && frame->tree.same_look(next);
}

// The laid-out boxes stay; they refer to the new tree's elements, whose handlers may hold newer
// state. The children of a moved element keep their addresses.
void Window::Impl::take_handlers(Element next) {
    frame->tree = std::move(next);
    auto repoint = [](auto& self, LayoutNode& n, const Element& e) -> void {
        n.element = &e;
        const auto& kids = e.child_elements();
        for (std::size_t i = 0; i < n.children.size(); ++i) self(self, n.children[i], kids[i]);
    };
    repoint(repoint, frame->laid, frame->tree);
}

// Lays the frame's tree out, starting from the boxes of `last`, the frame its tree replaced, or
// else from its own last layout.
LayoutNode Window::Impl::lay_out(std::unique_ptr<const LaidTree> last) {
    ++layouts;
    const LayoutNode& from = last ? last->laid : frame->laid;
    bool comparable = from.element && laid_rem == rem && laid_theme == theme(*app);
    laid_rem = rem;
    laid_theme = theme(*app);
    LayoutInput input{.rem = rem,
                      .measurer = &drawing->measurer,
                      .hovered = &hovered,
                      .scroll = &scroll,
                      .root_text = window_text(rem, laid_theme.colors.foreground),
                      .had_scrollbar = &had_scrollbar,
                      .previous = comparable ? &from : nullptr};
    const QSizeF size = frame_size();
    LayoutNode n = layout::compute(frame->tree, static_cast<float>(size.width()),
                                   static_cast<float>(size.height()), input);
    had_scrollbar = layout::with_scrollbar(n);
    return n;
}

void Window::Impl::relayout(std::unique_ptr<const LaidTree> last) {
    if (!surface) return;
    // Painting ends the round of the measurer's caches, but Qt paints no hidden or minimised
    // window, which may lay out without end: its last layout, never to be painted, needs nothing
    // they hold any more.
    if (std::exchange(unpainted, true)) drawing->measurer.next_round();
    frame->laid = lay_out(std::move(last));
    // What the new tree asks of the scroll offsets takes two passes at most: containers whose key
    // changed start at their top, then new stamps bring their elements into view.
    for (int pass = 0; pass < 2 && settle_scroll(); ++pass) frame->laid = lay_out();
    // Hover can change with the layout (the tree moved under a still pointer): settle it once.
    IdSet before = hovered;
    update_pointer();
    if (hovered != before) frame->laid = lay_out();
    place_inputs();
    repaint();
    tell_probe();
}

// True when an offset changed. Followers that left the tree forget their offset, so that they
// open at their end again.
bool Window::Impl::settle_scroll() {
    IdSet were_following = std::exchange(following, {});
    std::vector<const LayoutNode*> scrollers;
    std::vector<std::pair<const LayoutNode*, std::vector<const LayoutNode*>>> to_reveal;
    bool key_changed = false;
    settle(frame->laid, scrollers, key_changed, to_reveal);
    for (const auto& id : were_following)
        if (!following.contains(id)) scroll.erase(id);
    if (key_changed) return true;  // stamps are looked at on the tree laid out anew
    bool moved = false;
    for (const auto& [node, around] : to_reveal) {
        revealed[*node->id()] = *node->element->reveal_stamp();
        moved |= bring_into_view(node->box, around);
    }
    return moved;
}

void Window::Impl::settle(
    const LayoutNode& n, std::vector<const LayoutNode*>& scrollers, bool& key_changed,
    std::vector<std::pair<const LayoutNode*, std::vector<const LayoutNode*>>>& to_reveal) {
    const ElementId* id = n.id();
    if (id && n.scrolls) {
        if (const auto& key = n.element->scroll_key_value()) {
            auto [seen, fresh] = scroll_keys.try_emplace(*id, *key);
            if (!fresh && seen->second != *key) {
                seen->second = *key;
                key_changed |= scroll.erase(*id) > 0;
            }
        }
        if (n.element->follows_end()) following.insert(*id);
    }
    if (const auto& stamp = n.element->reveal_stamp(); id && stamp) {
        auto seen = revealed.find(*id);
        if (seen == revealed.end() || seen->second != *stamp) to_reveal.emplace_back(&n, scrollers);
    }
    if (id && n.scrolls) scrollers.push_back(&n);
    for (const auto& c : n.children) settle(c, scrollers, key_changed, to_reveal);
    if (id && n.scrolls) scrollers.pop_back();
}

// Scrolls the containers around `target`, innermost first, each as little as shows it whole
// (its top, when it is taller than the container). True when one moved.
bool Window::Impl::bring_into_view(const Rect& target,
                                   const std::vector<const LayoutNode*>& scrollers) {
    float moved = 0;  // how far the target moved with the containers inside the current one
    bool changed = false;
    for (auto it = scrollers.rbegin(); it != scrollers.rend(); ++it) {
        const LayoutNode& s = **it;
        Rect pad = s.padding_box();
        float top = target.y + moved - pad.y, bottom = top + target.h;
        float delta = top < 0 ? top : bottom > pad.h ? std::min(bottom - pad.h, top) : 0;
        float next = std::clamp(s.scroll_y + delta, 0.0f, s.scroll_max);
        if (next == s.scroll_y) continue;
        scroll_to(s, next);
        moved -= next - s.scroll_y;
        changed = true;
    }
    return changed;
}

void Window::Impl::scroll_to(const LayoutNode& n, float offset) {
    float v = std::clamp(offset, 0.0f, n.scroll_max);
    // A follower keeps no offset while it is at its end: then it stays there as content arrives.
    if (n.element->follows_end() && v >= n.scroll_max - 0.5f) scroll.erase(*n.id());
    else scroll[*n.id()] = v;
}

std::vector<const LayoutNode*> Window::Impl::path_at(float x, float y) const {
    if (!frame) return {};
    return layout::hit_path(frame->laid, x, y);
}

void Window::Impl::update_pointer() {
    IdSet now;
    Cursor c = Cursor::Default;
    if (pointer) {
        for (const LayoutNode* n :
             path_at(static_cast<float>(pointer->x()), static_cast<float>(pointer->y()))) {
            if (n->id()) now.insert(*n->id());
            if (n->style.cursor) c = *n->style.cursor;
        }
    }
    if (dragging) c = Cursor::Default;
    if (c != cursor && surface) surface->setCursor(qt_cursor(c));
    cursor = c;
    if (now != hovered) hovered = std::move(now);
}

// Hover styles are applied when laying out: a change of the hovered set needs a new layout, as
// a frame that gives the same tree again lays out nothing.
void Window::Impl::point_at(std::optional<QPointF> at) {
    pointer = at;
    IdSet before = hovered;
    update_pointer();
    if (hovered != before) relayout();
    else repaint();  // the scroll bar follows the pointer
}

PaintState Window::Impl::paint_state() const {
    PaintState s;
    if (!pointer) return s;
    for (const LayoutNode* n :
         path_at(static_cast<float>(pointer->x()), static_cast<float>(pointer->y()))) {
        if (!n->scrolls) continue;
        s.pointer_in = n;
        if (auto g = scrollbar_geometry(*n);
            g &&
            g->track.contains(static_cast<float>(pointer->x()), static_cast<float>(pointer->y())))
            s.thumb_active = n;
        if (dragging && n->id() && *n->id() == *dragging) s.thumb_active = n;
    }
    return s;
}

std::optional<Target> Window::Impl::target_at(float x, float y) const {
    auto path = path_at(x, y);
    for (std::size_t i = path.size(); i-- > 0;) {
        if (!clickable(*path[i])) continue;
        Target t;
        if (path[i]->id()) t.id = *path[i]->id();
        for (std::size_t k = 1; k <= i; ++k)
            t.path.push_back(static_cast<std::size_t>(path[k] - path[k - 1]->children.data()));
        return t;
    }
    return std::nullopt;
}

const LayoutNode* Window::Impl::node_of(const Target& t) const {
    if (t.id) return layout::find(frame->laid, *t.id);
    const LayoutNode* n = &frame->laid;
    for (std::size_t i : t.path) {
        if (i >= n->children.size()) return nullptr;
        n = &n->children[i];
    }
    return n;
}

void Window::Impl::place_inputs() {
    std::vector<std::weak_ptr<TextInput>> now;
    place_input(frame->laid, QRectF(0, 0, surface->width(), surface->height()), now);
    for (auto& old : placed) {
        auto in = old.lock();
        bool still = std::any_of(now.begin(), now.end(), [&](auto& w) { return w.lock() == in; });
        if (in && !still && in->editor() && in->editor()->edit) in->editor()->edit->hide();
    }
    placed = std::move(now);
}

void Window::Impl::place_input(const LayoutNode& n, const QRectF& clip,
                               std::vector<std::weak_ptr<TextInput>>& now) {
    if (const auto* c = std::get_if<InputContent>(&n.element->element_content()); c && c->input) {
        TextInput& in = *c->input;
        if (!in.editor() || !in.editor()->edit || in.editor()->edit->parentWidget() != surface) {
            auto* edit = new QLineEdit(surface);
            const Theme& t = theme(*app);
            edit->setFrame(false);
            edit->setPlaceholderText(QString::fromStdString(in.placeholder()));
            QPalette pal = edit->palette();
            pal.setColor(QPalette::Base, Qt::transparent);
            pal.setColor(QPalette::Window, Qt::transparent);
            pal.setColor(QPalette::Text, qcolor(t.tokens.input_text));
            pal.setColor(QPalette::PlaceholderText, qcolor(t.tokens.input_placeholder));
            pal.setColor(QPalette::Highlight, qcolor(t.tokens.input_selection));
            pal.setColor(QPalette::HighlightedText, qcolor(t.tokens.input_text));
            edit->setPalette(pal);
            edit->setAutoFillBackground(false);
            edit->installEventFilter(surface);
            auto editor = std::make_unique<TextInput::Editor>();
            editor->edit = edit;
            in.set_editor(std::move(editor));
        }
        QLineEdit* edit = in.editor()->edit;
        // The text of the element's own style, as painted text would be set.
        if (QFont font = fonts::make(n.text.size, n.text.weight); edit->font() != font)
            edit->setFont(font);
        QRectF box(n.box.x + 10, n.box.y + 1, std::max(0.0f, n.box.w - 20),
                   std::max(0.0f, n.box.h - 2));
        QRect geometry = box.toAlignedRect();
        QRect visible = clip.toAlignedRect().intersected(geometry);
        if (visible.isEmpty()) {
            edit->hide();
        } else {
            edit->setGeometry(geometry);
            if (visible == geometry) edit->clearMask();
            else edit->setMask(QRegion(visible.translated(-geometry.topLeft())));
            edit->show();
        }
        now.push_back(c->input);
    }
    QRectF inner = clip;
    if (n.clips) {
        Rect pb = n.padding_box();
        inner = clip.intersected(QRectF(pb.x, pb.y, pb.w, pb.h));
    }
    for (const auto& child : n.children) place_input(child, inner, now);
}

// The size a frame is laid out and painted at: the whole logical pixels that cover the device
// pixels Qt paints (the window's size at the ratio, rounded). At a fractional ratio the last of
// those may lie partly outside the window's own whole logical pixels, and a box as large as the
// window would leave it half painted over what it held before; what lies past it is clipped.
QSizeF Window::Impl::frame_size() const {
    const qreal ratio = surface->devicePixelRatioF();
    auto cover = [ratio](int logical) {
        return std::ceil(std::round(logical * ratio) / ratio - 1e-3);  // not for rounding noise
    };
    return {cover(surface->width()), cover(surface->height())};
}

// Fits the window and its frame into the screen's free area; a centred window goes in the middle.
void Window::Impl::fit_screen(QScreen& screen, QMargins frame) {
    QSize least(static_cast<int>(options.min_width), static_cast<int>(options.min_height));
    QRect area = x11_desktop::free_of_panels(screen.availableGeometry(), screen);
    WindowPlace place = place_window(surface->size(), least, area, frame);
    surface->setMinimumSize(place.minimum);
    surface->resize(place.size);
    if (options.centered || !area.contains(surface->frameGeometry())) surface->move(place.frame);
}

// The frame is known once the window manager has framed the window; it may be taller than the
// room left for it.
void Window::Impl::keep_frame_on_screen() {
    if (!surface || !surface->screen()) return;
    QRect outer = surface->frameGeometry(), inner = surface->geometry();
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                   outer.right() - inner.right(), outer.bottom() - inner.bottom());
    app->set_global(SeenFrame{frame});
    QScreen& screen = *surface->screen();
    if (!x11_desktop::free_of_panels(screen.availableGeometry(), screen).contains(outer))
        fit_screen(screen, frame);
}

void Window::Impl::closed() {
    if (!open) return;
    open = false;
    surface = nullptr;
    refresh.reset();
    // The last window to close lets the App's caches go. Freed, their pictures and texts stay
    // with the allocator, many in the arenas of the pool's threads that drew them, until it is
    // told to give back the pages it holds free.
    bool last = drawing.use_count() == 1;
    drawing.reset();
    if (last) malloc_trim(0);
    if (view) view->attach(nullptr);
    for (auto& cb : closed_callbacks) cb();
    // The App lets go of the window now, but the window itself lives until the next turn of the
    // event loop: this may run inside one of the surface's own event handlers.
    std::shared_ptr<Window> self = owner->shared_from_this();
    if (auto* list = app->try_global<OpenWindows>()) std::erase(list->windows, self);
    QTimer::singleShot(0, [self] {});
}

std::expected<std::shared_ptr<Window>, std::string> Window::open(App& app, WindowOptions options,
                                                                 std::shared_ptr<View> view) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app.first_frame_done();  // none will come from this window
        return std::unexpected("the Qt application has not been created");
    }
    test_probe::window_opening();
    std::shared_ptr<Window> w(new Window());
    w->impl_ = std::make_unique<Impl>();
    Impl& impl = *w->impl_;
    impl.owner = w.get();
    impl.app = &app;
    impl.drawing = drawing(app);
    impl.view = std::move(view);
    impl.options = options;
    impl.surface = new Surface(impl);
    impl.surface->setAttribute(Qt::WA_DeleteOnClose);
    impl.surface->setWindowTitle(QString::fromStdString(options.title));
    impl.surface->resize(static_cast<int>(options.width), static_cast<int>(options.height));
    impl.surface->setMinimumSize(static_cast<int>(options.min_width),
                                 static_cast<int>(options.min_height));
    impl.open = true;
    if (impl.view) impl.view->attach(w.get());
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && options.show) {
        const auto* seen = app.try_global<SeenFrame>();
        impl.fit_screen(*screen, seen ? seen->margins : SeenFrame{}.margins);
    } else if (screen && options.centered) {
        impl.surface->move(screen->availableGeometry().center() - impl.surface->rect().center());
    }
    impl.refresh = app.on_refresh_windows([owner = w.get()](App&) { owner->impl_->schedule(); });
    if (!app.has_global<OpenWindows>()) app.set_global(OpenWindows{});
    app.try_global<OpenWindows>()->windows.push_back(w);
    if (options.show) {
        impl.surface->show();
        if (!impl.surface->isVisible()) {
            impl.closed();
            app.first_frame_done();
            return std::unexpected("the window could not be shown");
        }
        // A window activated without a focus widget gives the focus to the first child that
        // takes it from the keyboard: a text input the first frame placed. The window starts
        // with the focus on itself instead, and an input gets it from the user.
        impl.surface->setFocus(Qt::ActiveWindowFocusReason);
        impl.surface->cover_unpainted();
        new AfterFirstExposure(*impl.surface->windowHandle(), *impl.surface,
                               [&impl] { impl.keep_frame_on_screen(); });
    }
    impl.schedule();
    return w;
}

Window::~Window() {
    if (!impl_) return;
    if (impl_->view && impl_->view->window() == this) impl_->view->attach(nullptr);
    if (impl_->surface) {
        impl_->open = false;
        delete impl_->surface;
    }
}

void Window::notify() { impl_->schedule(); }

void Window::activate() {
    if (!impl_->surface) return;
    impl_->surface->show();
    impl_->surface->raise();
    impl_->surface->activateWindow();
}

void Window::close() {
    if (impl_->surface) impl_->surface->close();
}

bool Window::is_open() const { return impl_->open; }

bool Window::is_active() const { return impl_->surface && impl_->surface->isActiveWindow(); }

float Window::rem_size() const { return impl_->rem; }

void Window::set_rem_size(float px) { impl_->rem = px; }

App& Window::app() const { return *impl_->app; }

const std::shared_ptr<View>& Window::view() const { return impl_->view; }

void Window::on_closed(std::function<void()> callback) {
    impl_->closed_callbacks.push_back(std::move(callback));
}

void Window::render_now() {
    if (impl_->surface) impl_->rebuild();
}

void Window::resize(float width, float height) {
    if (!impl_->surface) return;
    impl_->surface->resize(static_cast<int>(width), static_cast<int>(height));
    if (impl_->frame) impl_->relayout();
}

float Window::width() const {
    return impl_->surface ? static_cast<float>(impl_->surface->width()) : 0;
}

float Window::height() const {
    return impl_->surface ? static_cast<float>(impl_->surface->height()) : 0;
}

bool Window::save_png(const std::filesystem::path& path) {
    if (!impl_->surface) return false;
    render_now();
    // At the window's own ratio: each device pixel as the screen would get it.
    qreal ratio = impl_->surface->devicePixelRatioF();
    QImage image(impl_->surface->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.setDotsPerMeterX(3780);  // 96 dpi, the resolution fonts are sized for
    image.setDotsPerMeterY(3780);
    image.fill(Qt::transparent);
    impl_->surface->render(&image);
    return image.save(QString::fromStdString(path.string()), "PNG");
}

const LayoutNode* Window::laid_out() const { return impl_->frame ? &impl_->frame->laid : nullptr; }

void Window::warm_up(std::vector<Element> trees, std::function<void()> done) {
    Impl& m = *impl_;
    if (!m.surface) {
        if (done) done();
        return;
    }
    // On the UI thread at a later turn: a thread of its own would load every face's tables again,
    // megabytes, and could hand back no shaped line.
    auto job = std::make_shared<std::vector<Element>>(std::move(trees));
    m.app->post([job, width = static_cast<float>(m.frame_size().width()),
                 height = static_cast<float>(m.frame_size().height()),
                 ratio = m.surface->devicePixelRatioF(), rem = m.rem,
                 had_scrollbar = m.had_scrollbar, target = std::weak_ptr<Drawing>(m.drawing),
                 done = std::move(done)](App& app) mutable {
        if (auto d = target.lock()) {
            const Theme& look = theme(app);
            // Only the cached pictures and lines matter, not the frame: it is drawn into one
            // pixel, clipped to the window's area so that nothing is left out as unseen, at the
            // window's ratio, which the pictures are drawn for.
            QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.setDotsPerMeterX(3780);  // 96 dpi, as the window's surfaces
            image.setDotsPerMeterY(3780);
            LayoutInput input{.rem = rem,
                              .measurer = &d->measurer,
                              .root_text = window_text(rem, look.colors.foreground),
                              .had_scrollbar = &had_scrollbar};
            for (const auto& tree : *job) {
                LayoutNode laid = layout::compute(tree, width, height, input);
                QPainter p(&image);
                p.setClipRect(QRectF(0, 0, width, height));
                d->painter.paint(p, laid, look, rem, PaintState{});
            }
            d->prepared += job->size();
        }
        if (done) done();
    });
}

std::size_t Window::prepared_trees() const { return impl_->drawing ? impl_->drawing->prepared : 0; }

std::size_t Window::icon_renders() const {
    return impl_->drawing ? impl_->drawing->painter.icon_renders() : 0;
}

std::size_t Window::layouts() const { return impl_->layouts; }

std::size_t Window::renders() const { return impl_->renders; }

void Window::pointer_move(float x, float y) {
    Impl& m = *impl_;
    m.pointer = QPointF(x, y);
    if (m.dragging) {
        const LayoutNode* n = layout::find(m.frame->laid, *m.dragging);
        if (auto g = n ? scrollbar_geometry(*n) : std::nullopt) {
            float room = g->track.h - g->thumb.h;
            m.scroll_to(*n, m.drag_start_offset +
                                (y - m.drag_start_y) * (room > 0 ? n->scroll_max / room : 0));
            m.relayout();
        }
        return;
    }
    m.point_at(QPointF(x, y));
}

void Window::pointer_press(float x, float y) {
    Impl& m = *impl_;
    m.pointer = QPointF(x, y);
    auto path = m.path_at(x, y);
    for (std::size_t i = path.size(); i-- > 0;) {
        const LayoutNode* n = path[i];
        auto g = scrollbar_geometry(*n);
        if (!g || !n->id() || !g->track.contains(x, y)) continue;
        if (!g->thumb.contains(x, y)) {  // a click on the track jumps a page
            float page = n->padding_box().h * (y < g->thumb.y ? -1.0f : 1.0f);
            m.scroll_to(*n, n->scroll_y + page);
            m.relayout();
            return;
        }
        m.dragging = *n->id();
        m.drag_start_y = y;
        m.drag_start_offset = n->scroll_y;
        return;
    }
    m.pressed = m.target_at(x, y);
}

void Window::pointer_release(float x, float y) {
    Impl& m = *impl_;
    if (m.dragging) {
        m.dragging.reset();
        m.update_pointer();
        m.repaint();
        test_probe::released(std::nullopt);
        return;
    }
    auto pressed = std::exchange(m.pressed, std::nullopt);
    const LayoutNode* n = pressed && m.target_at(x, y) == pressed ? m.node_of(*pressed) : nullptr;
    test_probe::released(n ? std::optional(probe_name(*pressed)) : std::nullopt);
    if (!n) return;
    // Copies: the handler may cause a new render that replaces the tree holding it.
    if (const auto* sw = std::get_if<SwitchContent>(&n->element->element_content())) {
        if (ChangeHandler change = sw->on_change) change(!sw->on, *m.app);
    } else if (ClickHandler click = n->element->click_handler()) {
        click(*m.app);
    }
}

void Window::wheel(float x, float y, float dy) {
    Impl& m = *impl_;
    auto path = m.path_at(x, y);
    for (std::size_t i = path.size(); i-- > 0;) {
        const LayoutNode* n = path[i];
        if (!n->scrolls || n->scroll_max <= 0 || !n->id()) continue;
        float next = std::clamp(n->scroll_y - dy, 0.0f, n->scroll_max);
        if (next == n->scroll_y) continue;
        m.scroll_to(*n, next);
        m.relayout();
        break;
    }
    test_probe::wheeled();
}

Cursor Window::cursor() const { return impl_->cursor; }

const IdSet& Window::hovered() const { return impl_->hovered; }

}  // namespace kit
