// Painting: turns a laid-out tree into QPainter calls (backgrounds, gradients, per-side borders,
// text, icons, pictures, the switch, the text input's frame, scroll bars). Internal to the kit.
#pragma once

#include <QImage>
#include <QPainter>
#include <QStaticText>
#include <vector>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <memory>

#include "cache_key.hpp"
#include "device_box.hpp"
#include "gradient_runs.hpp"
#include "kit_theme.hpp"
#include "layout.hpp"
#include "lru_cache.hpp"
#include "qt_text.hpp"

namespace kit {

class App;

struct ScrollbarGeometry {
    Rect track, thumb;
};

// The scroll bar of a scroll container whose content overflows it.
std::optional<ScrollbarGeometry> scrollbar_geometry(const LayoutNode& n);

struct PaintState {
    const LayoutNode* pointer_in = nullptr;    // the innermost scroll container under the pointer
    const LayoutNode* thumb_active = nullptr;  // the container whose thumb is hovered or dragged
};

QColor qcolor(const Hsla& c);

class Painter {
public:
    explicit Painter(QtTextMeasurer& text) : text_(text) {}

    void paint(QPainter& p, const LayoutNode& root, const Theme& theme, float rem,
               const PaintState& state);
    // How many icon images were made from their SVG so far (each is cached afterwards).
    std::size_t icon_renders() const { return icon_renders_; }
    // How many box pictures were drawn so far, and how many of them before painting began, side
    // by side with the frame's other missing pictures and icons.
    std::size_t picture_renders() const { return picture_renders_; }
    std::size_t pictures_drawn_ahead() const { return pictures_ahead_; }

    // What is kept for frames, each within a budget of bytes. A window resized by dragging draws
    // its rounded gradients at every size it passes, and the box images fill their budget with
    // sizes gone by; every page's pictures at 1300 × 900 and ratio 2 take under 5 MiB.
    std::size_t box_bytes() const { return boxes_.cost(); }
    static constexpr std::size_t box_budget = 24u << 20;
    static constexpr std::size_t icon_budget = 2u << 20;      // bytes of icon images
    static constexpr std::size_t svg_budget = 256u << 10;     // bytes of icon files read
    static constexpr std::size_t text_budget = 4u << 20;      // bytes of prepared lines
    static constexpr std::size_t gradient_budget = 1u << 20;  // bytes of gradient runs
    // The painter's caches and its measurer's.
    std::vector<CacheUse> cache_use() const;

private:
    // How a box's background and border are drawn, and the picture it needs.
    struct Chrome {
        enum Way { None, Fill, Gradient, Patch, Whole } way = None;
        bool border = false;
        QRect target;      // the box on whole logical pixels
        DeviceBox placed;  // and on the device (Patch, Whole)
        Sheet sheet;       // the picture of a nine-patch (Patch) or of the whole box (Whole)
        QMargins corners;  // a nine-patch's corner pieces, in device pixels
        CacheKey key;      // what the picture is of (Patch, Whole), apart from its sheet
    };

    void node(QPainter& p, const LayoutNode& n, const QRectF& clip);
    float radius(const LayoutNode& n) const;
    void blit_cached(QPainter& p, const QRectF& r, std::string_view key,
                     const std::function<void(QPainter&, const QRectF&)>& draw);
    static QRect whole_pixels(const QRectF& r);
    static qreal ratio_of(const QPainter& p);
    std::string_view picture_key(const Sheet& sheet, std::string_view key);
    const QImage& keep_picture(std::string full_key, QImage image);
    const QImage& cached(const Sheet& sheet, std::string_view key,
                         const std::function<void(QPainter&, const QRectF&)>& draw);
    static void nine_patch(QPainter& p, const QRect& target, const QMargins& corners,
                           const QImage& patch);
    Chrome plan_chrome(const LayoutNode& n, float radius, qreal ratio);
    void chrome(QPainter& p, const LayoutNode& n, const QRectF& r, float radius);
    static void box(QPainter& p, const LayoutNode& n, const QRectF& r, float radius, bool border);
    const GradientRuns* gradient_runs(const LinearGradient& g, QSize size);
    static void background(QPainter& p, const LayoutNode& n, const QRectF& r, float radius);
    static void borders(QPainter& p, const LayoutNode& n, const QRectF& r, float radius);
    void text(QPainter& p, const LayoutNode& n);
    void icon(QPainter& p, const LayoutNode& n, const std::string& name);
    void switch_control(QPainter& p, const LayoutNode& n, bool on);
    void picture(QPainter& p, const LayoutNode& n, const Picture& pic);
    void input_frame(QPainter& p, const LayoutNode& n, bool focused);
    void scrollbar(QPainter& p, const LayoutNode& n);
    std::string_view icon_key(const std::string& name, int size, QRgb color, qreal dpr);
    const QByteArray* svg(const std::string& name);  // null when the icon set lacks it
    const QImage* icon_image(const std::string& name, int size, QRgb color, qreal dpr);
    // Drawing the pictures and icons a frame lacks ahead of painting it.
    struct Lacking;
    void prepare(const LayoutNode& root, const QRectF& clip, qreal dpr);
    void find_lacking(const LayoutNode& n, const QRectF& within, qreal dpr, Lacking& lacking);
    void want(Lacking& lacking, std::string_view key, bool icon, int cost,
              std::function<QImage()> draw);
    void draw_ahead(Lacking& lacking);
    void keep_drawn(Lacking& lacking);
    struct TextBlock {
        std::vector<QStaticText> lines;
        float line_height = 0, top = 0;
    };
    const TextBlock& text_block(const std::string& s, const TextStyle& t, float width);

    QtTextMeasurer& text_;
    const Theme* theme_ = nullptr;
    const PaintState* state_ = nullptr;
    float rem_ = 14;
    LruCache<std::optional<QByteArray>> svgs_{svg_budget};  // none: the icon set lacks it
    LruCache<QImage> icons_{icon_budget};
    LruCache<TextBlock> texts_{text_budget};
    LruCache<QImage> boxes_{box_budget};
    struct SeenGradient {
        bool tried = false;  // to take its runs
        std::optional<GradientRuns> runs;
    };
    LruCache<SeenGradient> gradients_{gradient_budget};
    CacheKey key_, full_key_;  // buffers of the key being looked up
    std::size_t icon_renders_ = 0, picture_renders_ = 0, pictures_ahead_ = 0;
};

// The caches every window and canvas of an App measure and draw with, so that what one has
// measured or drawn, or what was prepared for them (Window::warm_up), is not done again. They
// live while an open window or a canvas holds them: a program whose last window closed (to a
// tray) keeps nothing for frames it does not draw.
struct Drawing {
    QtTextMeasurer measurer;
    Painter painter{measurer};
    std::size_t prepared = 0;  // trees a warm-up has prepared
};
// The App's caches, made afresh when nothing holds them.
std::shared_ptr<Drawing> drawing(App& app);

}  // namespace kit
