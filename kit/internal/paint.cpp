// The painter. Rounded corners are clamped to half the shorter side (so 9999 px is a pill);
// borders are the ring between the outer rounded box and the inner one shrunk per side;
// gradients follow the CSS angle convention (0° up, 90° right) over the CSS gradient line.
#include "paint.hpp"

#include <malloc.h>

#include <QFile>
#include <QLinearGradient>
#include <QPainterPath>
#include <QSvgRenderer>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "application.hpp"
#include "gradient_runs.hpp"
#include "icons.hpp"
#include "parallel.hpp"
#include "raster_band.hpp"
#include "text_input.hpp"

namespace kit {

namespace {

QRectF qrect(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

QPainterPath rounded(const QRectF& r, float radius) {
    QPainterPath path;
    if (radius > 0) path.addRoundedRect(r, radius, radius);
    else path.addRect(r);
    return path;
}

// An even border inside `r`: a pen stroke along the middle of the border.
void stroke_rounded(QPainter& p, const QRectF& r, float radius, float width, const QColor& color) {
    float half = width / 2;
    QRectF mid = r.adjusted(half, half, -half, -half);
    p.save();
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    float rr = std::max(0.0f, radius - half);
    if (rr > 0) p.drawRoundedRect(mid, rr, rr);
    else p.drawRect(mid);
    p.restore();
}

void fill_rounded(QPainter& p, const QRectF& r, float radius, const QBrush& brush) {
    if (radius <= 0) {
        p.fillRect(r, brush);
        return;
    }
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawRoundedRect(r, radius, radius);
    p.restore();
}

// What the cached pictures of the painter are of; the first part of each key.
enum class Piece : std::uint8_t { Box, Switch, Input, Thumb };

CacheKey& add_color(CacheKey& key, const Hsla& c) {
    return key.add(c.h).add(c.s).add(c.l).add(c.a);
}

CacheKey& add_background(CacheKey& key, const std::optional<Background>& bg) {
    if (!bg) return key.add(0);
    if (const auto* c = std::get_if<Hsla>(&*bg)) return add_color(key.add(1), *c);
    const auto& g = std::get<LinearGradient>(*bg);
    key.add(2).add(g.angle).add(g.stops.size());
    for (const auto& st : g.stops) add_color(key, st.color).add(st.position);
    return key;
}

// The CSS gradient line: through the centre at the angle, long enough that the corners get the
// end colours.
QBrush gradient_brush(const LinearGradient& g, const QRectF& r) {
    double a = g.angle * std::numbers::pi / 180.0;
    double dx = std::sin(a), dy = -std::cos(a);
    double half = (std::abs(r.width() * dx) + std::abs(r.height() * dy)) / 2;
    QPointF mid = r.center();
    QLinearGradient lg(mid - QPointF(dx * half, dy * half), mid + QPointF(dx * half, dy * half));
    for (const auto& st : g.stops)
        lg.setColorAt(std::clamp(st.position, 0.0f, 1.0f), qcolor(st.color));
    return QBrush(lg);
}

QString qstring(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

QColor qcolor(const Hsla& c) {
    Rgba v = c.to_rgba();
    return QColor::fromRgbF(v.r, v.g, v.b, v.a);
}

std::optional<ScrollbarGeometry> scrollbar_geometry(const LayoutNode& n) {
    if (!n.scrolls || n.scroll_max <= 0) return std::nullopt;
    Rect pad = n.padding_box();
    Rect track{pad.x + pad.w - scrollbar_width, pad.y, scrollbar_width, pad.h};
    float visible = pad.h, content = pad.h + n.scroll_max;
    float thumb_h = std::max(24.0f, std::min(track.h, track.h * visible / content));
    float thumb_y = track.y + (track.h - thumb_h) * (n.scroll_y / n.scroll_max);
    return ScrollbarGeometry{track, {track.x + 2, thumb_y, 6, thumb_h}};
}

void Painter::paint(QPainter& p, const LayoutNode& root, const Theme& theme, float rem,
                    const PaintState& state) {
    theme_ = &theme;
    state_ = &state;
    rem_ = rem;
    // Shapes are antialiased where they are cached as pictures; the frame itself only copies them
    // and fills rectangles.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QRectF clip = p.hasClipping() ? p.clipBoundingRect() : QRectF(p.window());
    prepare(root, clip, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    node(p, root, clip);
    // The frame's layout and painting are one round of the caches.
    boxes_.next_round();
    icons_.next_round();
    svgs_.next_round();
    texts_.next_round();
    gradients_.next_round();
    text_.next_round();
}

std::vector<CacheUse> Painter::cache_use() const {
    std::vector<CacheUse> use = {boxes_.use("box pictures"), icons_.use("icons"),
                                 svgs_.use("icon files"), texts_.use("prepared texts"),
                                 gradients_.use("gradient runs")};
    for (const CacheUse& u : text_.cache_use()) use.push_back(u);
    return use;
}

float Painter::radius(const LayoutNode& n) const {
    if (!n.style.radius) return 0;
    return std::min(n.style.radius->resolve(rem_, std::nullopt).value_or(0),
                    std::min(n.box.w, n.box.h) / 2);
}

void Painter::node(QPainter& p, const LayoutNode& n, const QRectF& clip) {
    QRectF r = qrect(n.box);
    if (!r.intersects(clip) && (n.children.empty() || n.clips)) return;
    float radius = this->radius(n);
    chrome(p, n, r, radius);
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, TextContent>) text(p, n);
            else if constexpr (std::is_same_v<T, IconContent>) icon(p, n, c.icon.name);
            else if constexpr (std::is_same_v<T, SwitchContent>) switch_control(p, n, c.on);
            else if constexpr (std::is_same_v<T, InputContent>)
                input_frame(p, n, c.input && c.input->has_focus());
            else if constexpr (std::is_same_v<T, PictureContent>) {
                if (c.picture) picture(p, n, *c.picture);
            }
        },
        n.element->element_content());
    if (n.children.empty()) return;
    if (!n.clips) {
        for (const auto& c : n.children) node(p, c, clip);
        return;
    }
    QRectF inner = qrect(n.padding_box()).intersected(clip);
    p.save();
    p.setClipRect(inner, Qt::IntersectClip);
    // A rounded box clips along its inner rounded edge, as a browser's overflow clip does.
    const auto& b = n.borders;
    if (float inner_radius = radius - std::max({b.top, b.right, b.bottom, b.left});
        inner_radius > 0)
        p.setClipPath(rounded(qrect(n.padding_box()), inner_radius), Qt::IntersectClip);
    for (const auto& c : n.children) node(p, c, inner);
    p.restore();
    scrollbar(p, n);
}

// Draws `draw` into a cached image of the size of `r` (at whole pixels) and blits it. Rasterising
// antialiased shapes and large translucent areas is the costly part of a frame, and pages show
// the same boxes frame after frame; a blit without antialiasing or smoothing is a plain copy.
void Painter::blit_cached(QPainter& p, const QRectF& r, std::string_view key,
                          const std::function<void(QPainter&, const QRectF&)>& draw) {
    QRect target = whole_pixels(r);
    if (target.isEmpty()) return;
    qreal ratio = ratio_of(p);
    DeviceBox placed = on_device(target, ratio);
    p.drawImage(QPointF(placed.pixels.topLeft()) / ratio,
                cached(whole_sheet(placed, target.size(), ratio), key, draw));
}

QRect Painter::whole_pixels(const QRectF& r) {
    return {
        QPoint(static_cast<int>(std::lround(r.x())), static_cast<int>(std::lround(r.y()))),
        QSize(static_cast<int>(std::lround(r.width())), static_cast<int>(std::lround(r.height())))};
}

qreal Painter::ratio_of(const QPainter& p) {
    return p.device() ? p.device()->devicePixelRatioF() : 1.0;
}

std::string_view Painter::picture_key(const Sheet& sheet, std::string_view key) {
    return full_key_.clear()
        .add(sheet.pixels.width())
        .add(sheet.pixels.height())
        .add(sheet.lead.x())
        .add(sheet.lead.y())
        .add(sheet.box.width())
        .add(sheet.box.height())
        .add(sheet.ratio)
        .add(key)
        .view();
}

namespace {

// What an image costs a cache: its pixels and its entry.
std::size_t image_cost(const QImage& image, const std::string& key) {
    return static_cast<std::size_t>(image.sizeInBytes()) + entry_bytes(key.size());
}

}  // namespace

const QImage& Painter::keep_picture(std::string full, QImage image) {
    ++picture_renders_;
    std::size_t cost = image_cost(image, full);
    return boxes_.insert(std::move(full), std::move(image), cost);
}

const QImage& Painter::cached(const Sheet& sheet, std::string_view key,
                              const std::function<void(QPainter&, const QRectF&)>& draw) {
    std::string_view full = picture_key(sheet, key);
    if (const QImage* kept = boxes_.find(full)) return *kept;
    return keep_picture(std::string(full), draw_sheet(sheet, draw));
}

// How a box's background and border are drawn: plain small rectangles and square gradients are
// filled directly, rounded gradients cached whole, and the rest drawn from nine pieces of a small
// cached image (or cached whole when too small for that).
Painter::Chrome Painter::plan_chrome(const LayoutNode& n, float radius, qreal ratio) {
    const auto& b = n.borders;
    Chrome c;
    c.border = (b.top > 0 || b.right > 0 || b.bottom > 0 || b.left > 0) && n.style.border_color &&
               !n.style.border_color->is_transparent();
    if (!n.style.background && !c.border) return c;
    bool gradient = std::holds_alternative<LinearGradient>(n.style.background.value_or(Hsla{}));
    c.target = whole_pixels(qrect(n.box));
    if (radius <= 0 && !gradient && n.box.h * ratio < raster_band) {
        c.way = Chrome::Fill;
        return c;
    }
    // A square gradient box without a border needs no antialiasing: filled on the whole pixels
    // it would be cached at, at about twice a blit's cost and without holding a picture of it.
    // The window's own gradient would otherwise be a picture the size of the window, allocated
    // and rasterised before the first frame and held for the program's life.
    if (gradient && radius <= 0 && !c.border) {
        c.way = Chrome::Gradient;
        return c;
    }
    add_background(c.key.add(Piece::Box).add(radius), n.style.background)
        .add(b.top)
        .add(b.right)
        .add(b.bottom)
        .add(b.left)
        .add(c.border);
    if (c.border) add_color(c.key, *n.style.border_color);
    if (c.target.isEmpty()) return c;
    int corner = static_cast<int>(std::ceil(std::max({radius, b.top, b.right, b.bottom, b.left})));
    c.placed = on_device(c.target, ratio);
    std::optional<Sheet> patch =
        gradient ? std::nullopt : patch_sheet(c.placed, corner, ratio, c.corners);
    c.way = patch ? Chrome::Patch : Chrome::Whole;
    c.sheet = patch ? *patch : whole_sheet(c.placed, c.target.size(), ratio);
    return c;
}

void Painter::chrome(QPainter& p, const LayoutNode& n, const QRectF& r, float radius) {
    Chrome c = plan_chrome(n, radius, ratio_of(p));
    switch (c.way) {
    case Chrome::None: return;
    case Chrome::Fill:
        if (n.style.background) background(p, n, r, radius);
        if (c.border) borders(p, n, r, radius);
        return;
    case Chrome::Gradient: {
        const auto& g = std::get<LinearGradient>(*n.style.background);
        // Runs are written only at ratio 1 (GradientRuns::draw): at others none are made or kept.
        if (const GradientRuns* runs =
                ratio_of(p) == 1 ? gradient_runs(g, c.target.size()) : nullptr;
            runs && runs->draw(p, c.target))
            return;
        QSize size = c.target.size();
        GradientRuns::fill(p, gradient_brush(g, QRectF(QPointF(0, 0), size)), c.target.topLeft(),
                           size, 0, size.height());
        return;
    }
    case Chrome::Patch:
    case Chrome::Whole: break;
    }
    const QImage& picture = cached(c.sheet, c.key.view(), [&](QPainter& ip, const QRectF& local) {
        box(ip, n, local, radius, c.border);
    });
    if (c.way == Chrome::Whole)
        p.drawImage(QPointF(c.placed.pixels.topLeft()) / c.sheet.ratio, picture);
    else nine_patch(p, c.placed.pixels, c.corners, picture);
}

// A square gradient seen a second time is kept as runs of one colour (see GradientRuns); a first
// frame fills it without taking the runs.
const GradientRuns* Painter::gradient_runs(const LinearGradient& g, QSize size) {
    std::string_view key =
        add_background(key_.clear().add(size.width()).add(size.height()), Background(g)).view();
    SeenGradient* seen = gradients_.find(key);
    if (!seen) {
        gradients_.insert(std::string(key), SeenGradient{}, entry_bytes(key.size()));
        return nullptr;
    }
    if (!seen->tried) {
        auto runs = GradientRuns::make(gradient_brush(g, QRectF(QPointF(0, 0), size)), size);
        std::size_t cost = entry_bytes(key.size()) + (runs ? runs->bytes() : 0);
        seen = &gradients_.insert(std::string(key), SeenGradient{true, std::move(runs)}, cost);
    }
    return seen->runs ? &*seen->runs : nullptr;
}

void Painter::box(QPainter& p, const LayoutNode& n, const QRectF& r, float radius, bool border) {
    if (n.style.background) background(p, n, r, radius);
    if (border) borders(p, n, r, radius);
}

// A box of one colour is its four corners, four edges stretched along and a middle, so only an
// image of about (2c + 1)² device pixels is rasterised, c being the larger of radius and border: a
// first frame then allocates and fills no image the size of a card. `t` and `c` are device pixels.
void Painter::nine_patch(QPainter& p, const QRect& t, const QMargins& c, const QImage& patch) {
    qreal ratio = patch.devicePixelRatio();
    int xs[] = {t.left(), t.left() + c.left(), t.right() + 1 - c.right()},
        ws[] = {c.left(), t.width() - c.left() - c.right(), c.right()},
        sx[] = {0, c.left(), c.left() + 1}, sw[] = {c.left(), 1, c.right()};
    int ys[] = {t.top(), t.top() + c.top(), t.bottom() + 1 - c.bottom()},
        hs[] = {c.top(), t.height() - c.top() - c.bottom(), c.bottom()},
        sy[] = {0, c.top(), c.top() + 1}, sh[] = {c.top(), 1, c.bottom()};
    // Opaque middles are plain fills, which Qt draws on this thread whatever their size; stretched
    // pieces go in bands.
    QColor middle = patch.pixelColor(QPoint(c.left(), c.top()));
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (ws[col] <= 0 || hs[row] <= 0) continue;
            if (row == 1 && col == 1 && middle.alpha() == 255) {
                p.fillRect(logical_rect(QRect(xs[col], ys[row], ws[col], hs[row]), ratio), middle);
                continue;
            }
            QRectF source(sx[col], sy[row], sw[col], sh[row]);
            if (row != 1) {  // corners and the rows of the top and bottom edges
                p.drawImage(logical_rect(QRect(xs[col], ys[row], ws[col], hs[row]), ratio), patch,
                            source);
                continue;
            }
            for (int y = 0; y < hs[row]; y += raster_band)
                p.drawImage(logical_rect(QRect(xs[col], ys[row] + y, ws[col],
                                               std::min(raster_band, hs[row] - y)),
                                         ratio),
                            patch, source);
        }
    }
}

void Painter::background(QPainter& p, const LayoutNode& n, const QRectF& r, float radius) {
    QBrush brush;
    if (const auto* c = std::get_if<Hsla>(&*n.style.background)) {
        if (c->is_transparent()) return;
        brush = QBrush(qcolor(*c));
    } else {
        brush = gradient_brush(std::get<LinearGradient>(*n.style.background), r);
    }
    fill_rounded(p, r, radius, brush);
}

void Painter::borders(QPainter& p, const LayoutNode& n, const QRectF& r, float radius) {
    const auto& b = n.borders;
    if (b.top <= 0 && b.right <= 0 && b.bottom <= 0 && b.left <= 0) return;
    if (!n.style.border_color || n.style.border_color->is_transparent()) return;
    QColor color = qcolor(*n.style.border_color);
    if (b.top == b.right && b.top == b.bottom && b.top == b.left) {
        stroke_rounded(p, r, radius, b.top, color);
    } else if (radius <= 0) {
        p.fillRect(QRectF(r.left(), r.top(), r.width(), b.top), color);
        p.fillRect(QRectF(r.left(), r.bottom() - b.bottom, r.width(), b.bottom), color);
        p.fillRect(QRectF(r.left(), r.top() + b.top, b.left, r.height() - b.top - b.bottom), color);
        p.fillRect(
            QRectF(r.right() - b.right, r.top() + b.top, b.right, r.height() - b.top - b.bottom),
            color);
    } else {
        QRectF inner = r.adjusted(b.left, b.top, -b.right, -b.bottom);
        float widest = std::max({b.top, b.right, b.bottom, b.left});
        p.fillPath(rounded(r, radius).subtracted(rounded(inner, std::max(0.0f, radius - widest))),
                   color);
    }
}

namespace {

// What a prepared line holds, measured: its text, glyphs and their places, about 15 bytes a
// character, and some 450 bytes of its own.
std::size_t line_bytes(const QString& line) {
    return sizeof(QStaticText) + 512 + 16 * static_cast<std::size_t>(line.size());
}

}  // namespace

// Lines of text as prepared glyph runs, cached per text, style and width: shaping is the costly
// part of drawing text, and most frames draw the same texts again. Their bytes are counted: a
// long text wrapped at each width a resize passes is a block of many lines each time.
const Painter::TextBlock& Painter::text_block(const std::string& s, const TextStyle& t,
                                              float width) {
    bool fixed = t.nowrap && !t.ellipsis;  // the width cannot change what is drawn
    // Widths within a twentieth of a pixel of each other share their lines.
    long tenths = fixed ? -1 : std::lround(width * 10);
    std::string_view key = key_.clear()
                               .add(t.size)
                               .add(t.weight)
                               .add(t.line_height)
                               .add(t.nowrap)
                               .add(t.ellipsis)
                               .add(t.break_anywhere)
                               .add(tenths)
                               .add(s)
                               .view();
    if (const TextBlock* kept = texts_.find(key)) return *kept;
    std::string kept_key(key);
    const QFontMetricsF& fm = text_.metrics(t);
    const QFont& font = text_.font(t);
    TextBlock block;
    block.line_height = text_.line_height(t);
    block.top = (block.line_height - static_cast<float>(fm.ascent() + fm.descent())) / 2;
    std::size_t cost = entry_bytes(kept_key.size()) + sizeof(TextBlock);
    auto add = [&](const QString& line) {
        cost += line_bytes(line);
        QStaticText st(line);
        st.setTextFormat(Qt::PlainText);
        st.setPerformanceHint(QStaticText::AggressiveCaching);
        st.prepare(QTransform(), font);
        block.lines.push_back(std::move(st));
    };
    if (t.nowrap) {
        QString line = qstring(s);
        if (t.ellipsis && fm.horizontalAdvance(line) > width + 0.5)
            line = fm.elidedText(line, Qt::ElideRight, width);
        add(line);
    } else {
        for (auto line : text_.lines(s, t, width + 0.5f)) add(qstring(line));
    }
    return texts_.insert(std::move(kept_key), std::move(block), cost);
}

void Painter::text(QPainter& p, const LayoutNode& n) {
    const std::string& s = std::get<TextContent>(n.element->element_content()).text;
    const TextBlock& block = text_block(s, n.text, n.box.w);
    p.setFont(text_.font(n.text));
    p.setPen(qcolor(n.text.color));
    float y = n.box.y + block.top;
    for (const auto& line : block.lines) {
        p.drawStaticText(QPointF(n.box.x, y), line);
        y += block.line_height;
    }
}

namespace {

// Icons are drawn at whole pixel sizes, in the text colour (its alpha applied on drawing).
int icon_size(const LayoutNode& n) {
    return std::max(1, static_cast<int>(std::lround(std::min(n.box.w, n.box.h))));
}

QImage rasterise_icon(const QByteArray& svg, int size, QRgb color, qreal dpr) {
    QByteArray tinted = svg;
    tinted.replace("currentColor", QColor(color).name(QColor::HexRgb).toUtf8());
    QSvgRenderer renderer(tinted);
    QImage image(QSize(size, size) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    QPainter ip(&image);
    ip.setRenderHint(QPainter::Antialiasing);
    renderer.render(&ip, QRectF(0, 0, size, size));
    return image;
}

}  // namespace

std::string_view Painter::icon_key(const std::string& name, int size, QRgb color, qreal dpr) {
    return key_.clear().add(size).add(color).add(dpr).add(name).view();
}

const QByteArray* Painter::svg(const std::string& name) {
    std::optional<QByteArray>* source = svgs_.find(name);
    if (!source) {
        QFile file(QString::fromStdString(icons::icon_file(name).string()));
        std::optional<QByteArray> read;
        if (file.open(QIODevice::ReadOnly)) read = file.readAll();
        else
            std::fprintf(stderr, "pocketglass: icon \"%s\" not found in %s\n", name.c_str(),
                         icons::icon_dir().c_str());
        std::size_t cost =
            entry_bytes(name.size()) + (read ? static_cast<std::size_t>(read->size()) : 0);
        source = &svgs_.insert(name, std::move(read), cost);
    }
    return *source ? &**source : nullptr;
}

const QImage* Painter::icon_image(const std::string& name, int size, QRgb color, qreal dpr) {
    std::string_view key = icon_key(name, size, color, dpr);
    if (const QImage* kept = icons_.find(key)) return kept;
    std::string kept(key);
    const QByteArray* source = svg(name);
    if (!source) return nullptr;
    ++icon_renders_;
    QImage image = rasterise_icon(*source, size, color, dpr);
    std::size_t cost = image_cost(image, kept);
    return &icons_.insert(std::move(kept), std::move(image), cost);
}

// What the visible part of a frame lacks: the box pictures and icons to draw, each once, and the
// texts to shape.
struct Painter::Lacking {
    struct Image {
        std::string key;
        std::function<QImage()> draw;
        bool icon;
        int cost;  // about the pixels it fills
        QImage drawn;
    };
    // Never more than this: the keys in `listed` point into `images`.
    static constexpr std::size_t most = 128;
    std::vector<Image> images;
    std::unordered_set<std::string_view> listed;
    std::vector<const LayoutNode*> texts;

    Lacking() { images.reserve(most); }
};

// A first frame rasterises many icons and box pictures, each on its own; those of the visible
// part that are not cached yet are drawn side by side on the thread pool before painting starts,
// the largest first, while this thread shapes the visible texts (fonts are this thread's).
void Painter::prepare(const LayoutNode& root, const QRectF& clip, qreal dpr) {
    Lacking lacking;
    find_lacking(root, clip, dpr, lacking);
    if (lacking.images.empty()) return;
    draw_ahead(lacking);
    keep_drawn(lacking);
}

void Painter::want(Lacking& lacking, std::string_view key, bool icon, int cost,
                   std::function<QImage()> draw) {
    if (lacking.images.size() == Lacking::most || lacking.listed.contains(key) ||
        (icon ? icons_.find(key) : boxes_.find(key)))  // a find keeps it for the frame
        return;
    lacking.images.push_back({std::string(key), std::move(draw), icon, cost, {}});
    lacking.listed.insert(lacking.images.back().key);
}

void Painter::find_lacking(const LayoutNode& n, const QRectF& within, qreal dpr, Lacking& lacking) {
    bool seen = qrect(n.box).intersects(within);
    if (!seen && (n.children.empty() || n.clips)) return;
    if (seen) {
        float radius = this->radius(n);
        Chrome c = plan_chrome(n, radius, dpr);
        if (c.way == Chrome::Patch || c.way == Chrome::Whole)
            want(lacking, picture_key(c.sheet, c.key.view()), false,
                 c.sheet.pixels.width() * c.sheet.pixels.height(),
                 [&n, radius, sheet = c.sheet, border = c.border] {
                     return draw_sheet(sheet, [&](QPainter& ip, const QRectF& r) {
                         box(ip, n, r, radius, border);
                     });
                 });
        if (std::holds_alternative<TextContent>(n.element->element_content()))
            lacking.texts.push_back(&n);
    }
    if (const auto* c = std::get_if<IconContent>(&n.element->element_content());
        c && n.box.w > 0 && n.box.h > 0)
        if (const QByteArray* source = svg(c->icon.name)) {
            int size = icon_size(n);
            QRgb color = qcolor(n.text.color).rgb();
            // Reading and rasterising the SVG costs about as much as filling 50 × 50 pixels.
            want(lacking, icon_key(c->icon.name, size, color, dpr), true,
                 std::max(2500, size * size),
                 [source, size, color, dpr] { return rasterise_icon(*source, size, color, dpr); });
        }
    QRectF inner = n.clips ? qrect(n.padding_box()).intersected(within) : within;
    for (const auto& child : n.children) find_lacking(child, inner, dpr, lacking);
}

// A drawing that throws (out of memory) throws out of the frame, as it would drawn on this
// thread, once every drawing begun has ended; none of the drawings is kept.
void Painter::draw_ahead(Lacking& lacking) {
    std::vector<Lacking::Image*> order;
    for (auto& image : lacking.images) order.push_back(&image);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto* a, const auto* b) { return a->cost > b->cost; });
    std::vector<std::function<void()>> tasks;
    for (auto* image : order) tasks.push_back([image] { image->drawn = image->draw(); });
    run_in_parallel(tasks, [&] {
        for (const LayoutNode* n : lacking.texts)
            text_block(std::get<TextContent>(n->element->element_content()).text, n->text,
                       n->box.w);
    });
}

void Painter::keep_drawn(Lacking& lacking) {
    for (auto& image : lacking.images) {
        if (!image.icon) {
            keep_picture(std::move(image.key), std::move(image.drawn));
            ++pictures_ahead_;
            continue;
        }
        std::size_t cost = image_cost(image.drawn, image.key);
        icons_.insert(std::move(image.key), std::move(image.drawn), cost);
        ++icon_renders_;
    }
}

void Painter::icon(QPainter& p, const LayoutNode& n, const std::string& name) {
    if (std::min(n.box.w, n.box.h) <= 0) return;
    QColor c = qcolor(n.text.color);
    int size = icon_size(n);
    const QImage* image =
        icon_image(name, size, c.rgb(), p.device() ? p.device()->devicePixelRatioF() : 1.0);
    if (!image) return;
    p.save();
    p.setOpacity(p.opacity() * c.alphaF());
    p.drawImage(
        QPoint(static_cast<int>(std::lround(n.box.x + (n.box.w - static_cast<float>(size)) / 2)),
               static_cast<int>(std::lround(n.box.y + (n.box.h - static_cast<float>(size)) / 2))),
        *image);
    p.restore();
}

// Each run of cells that are on in a row is one rectangle, filled without antialiasing: the
// pixels a box per cell would have filled, in a fraction of the calls.
void Painter::picture(QPainter& p, const LayoutNode& n, const Picture& pic) {
    if (pic.columns <= 0 || pic.rows <= 0 ||
        pic.cells.size() != static_cast<std::size_t>(pic.columns * pic.rows))
        return;
    float cw = n.box.w / static_cast<float>(pic.columns),
          ch = n.box.h / static_cast<float>(pic.rows);
    QColor ink = qcolor(pic.ink);
    for (int row = 0; row < pic.rows; ++row) {
        auto on = pic.cells.begin() + row * pic.columns;
        for (int c = 0; c < pic.columns;) {
            if (!on[c]) {
                ++c;
                continue;
            }
            int end = c;
            while (end < pic.columns && on[end]) ++end;
            p.fillRect(
                QRectF(n.box.x + static_cast<float>(c) * cw, n.box.y + static_cast<float>(row) * ch,
                       static_cast<float>(end - c) * cw, ch),
                ink);
            c = end;
        }
    }
}

void Painter::switch_control(QPainter& p, const LayoutNode& n, bool on) {
    const ThemeTokens& t = theme_->tokens;
    QColor track = qcolor(on ? t.switch_on : t.switch_off), thumb = qcolor(t.switch_thumb);
    key_.clear().add(Piece::Switch).add(on).add(track.rgba()).add(thumb.rgba());
    blit_cached(p, qrect(n.box), key_.view(), [&](QPainter& ip, const QRectF& r) {
        fill_rounded(ip, r, static_cast<float>(r.height() / 2), track);
        double d = r.height() - 4;
        QRectF knob(on ? r.right() - 2 - d : r.left() + 2, r.top() + 2, d, d);
        fill_rounded(ip, knob, static_cast<float>(d / 2), thumb);
    });
}

void Painter::input_frame(QPainter& p, const LayoutNode& n, bool focused) {
    const ThemeTokens& t = theme_->tokens;
    float radius = std::min(theme_->radius, n.box.h / 2);
    QColor fill = qcolor(t.input_background),
           edge = qcolor(focused ? t.input_border_focused : t.input_border);
    key_.clear().add(Piece::Input).add(radius).add(fill.rgba()).add(edge.rgba());
    blit_cached(p, qrect(n.box), key_.view(), [&](QPainter& ip, const QRectF& r) {
        fill_rounded(ip, r, radius, fill);
        stroke_rounded(ip, r, radius, 1, edge);
    });
}

void Painter::scrollbar(QPainter& p, const LayoutNode& n) {
    auto g = scrollbar_geometry(n);
    if (!g) return;
    bool active = state_->thumb_active == &n;
    bool shown =
        theme_->scrollbar_show == ScrollbarShow::Always || state_->pointer_in == &n || active;
    if (!shown) return;
    const ThemeTokens& t = theme_->tokens;
    if (!t.scrollbar_track.is_transparent()) p.fillRect(qrect(g->track), qcolor(t.scrollbar_track));
    QColor color = qcolor(active ? t.scrollbar_thumb_hover : t.scrollbar_thumb);
    blit_cached(p, qrect(g->thumb), key_.clear().add(Piece::Thumb).add(color.rgba()).view(),
                [&](QPainter& ip, const QRectF& r) { fill_rounded(ip, r, 3, color); });
}

namespace {

// Pictures are drawn on the pool's threads, each of which allocates from an arena of its own, and
// let go on the UI thread, which gives their memory back to that arena. glibc raises the size from
// which a block is a mapping of its own to that of the largest such block freed, so once a large
// picture had gone the next ones came from the arenas, which kept what each picture freed for
// their thread's next allocation: a long resize at ratio 2 left some 60 MiB there beyond the
// caches' budgets, and malloc_trim gives back no arena's top. Pinned at glibc's first threshold
// (setting it turns the raising off), every picture of 128 KiB or more is a mapping of its own,
// given back to the system when a cache lets go of it.
void pin_mapping_threshold() {
    [[maybe_unused]] static const int pinned = mallopt(M_MMAP_THRESHOLD, 128 << 10);
}

}  // namespace

std::shared_ptr<Drawing> drawing(App& app) {
    auto* held = app.try_global<std::weak_ptr<Drawing>>();
    if (auto shared = held ? held->lock() : nullptr) return shared;
    pin_mapping_threshold();
    auto made = std::make_shared<Drawing>();
    app.set_global(std::weak_ptr<Drawing>(made));
    return made;
}

}  // namespace kit
