// The painter. Rounded corners are clamped to half the shorter side (so 9999 px is a pill);
// borders are the ring between the outer rounded box and the inner one shrunk per side;
// gradients follow the CSS angle convention (0° up, 90° right) over the CSS gradient line.
#include "paint.hpp"

#include <QFile>
#include <QLinearGradient>
#include <QPainterPath>
#include <QSvgRenderer>
#include <cmath>
#include <cstdio>
#include <fmt/format.h>
#include <numbers>

#include "icons.hpp"
#include "text_input.hpp"

namespace kit {

namespace {

QRectF qrect(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

// A radius of zero or less gives square corners, as for an unrounded box or for a border's inner
// edge once the border is as wide as the radius.
QPainterPath rounded(const QRectF& r, float radius) {
    QPainterPath path;
    if (radius > 0) path.addRoundedRect(r, radius, radius);
    else path.addRect(r);
    return path;
}

QString qstring(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

QColor qcolor(const Hsla& c) {
    Rgba v = c.to_rgba();
    return QColor::fromRgbF(v.r, v.g, v.b, v.a);
}

// Nothing when the node does not scroll or has nothing to scroll, which keeps scroll_max out of
// the divisions below. The track is a 10 px strip at the right of the padding box.
std::optional<ScrollbarGeometry> scrollbar_geometry(const LayoutNode& n) {
    if (!n.scrolls || n.scroll_max <= 0) return std::nullopt;
    Rect pad = n.padding_box();
    Rect track{pad.x + pad.w - 10, pad.y, 10, pad.h};
    float visible = pad.h, content = pad.h + n.scroll_max;
    // The thumb takes the visible share of the track, at least 24 px: a 200 px pane with
    // scroll_max 600 gets 200 * 200 / 800 = 50 px, and at scroll_y 300 it sits (200 - 50) * 0.5 =
    // 75 px down.
    float thumb_h = std::max(24.0f, std::min(track.h, track.h * visible / content));
    float thumb_y = track.y + (track.h - thumb_h) * (n.scroll_y / n.scroll_max);
    return ScrollbarGeometry{track, {track.x + 2, thumb_y, 6, thumb_h}};
}

void Painter::paint(QPainter& p, const LayoutNode& root, const Theme& theme, float rem,
                    const PaintState& state) {
    theme_ = &theme;
    state_ = &state;
    rem_ = rem;
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // The walk starts from the painter's clip bounds, or from the whole window when nothing clips.
    node(p, root, p.hasClipping() ? p.clipBoundingRect() : QRectF(p.window()));
}

void Painter::node(QPainter& p, const LayoutNode& n, const QRectF& clip) {
    QRectF r = qrect(n.box);
    // Only a subtree that cannot show is skipped. An unclipped child may reach outside its
    // parent's box, so a non-clipping parent with children is still walked when it lies off the
    // clip.
    if (!r.intersects(clip) && (n.children.empty() || n.clips)) return;
    const StyleProps& s = n.style;
    float radius = 0;
    // Clamped to half the shorter side: a 120 x 40 box asking for 9999 px gets 20 px, a pill.
    if (s.radius) radius = std::min(s.radius->resolve(rem_, std::nullopt).value_or(0), std::min(n.box.w, n.box.h) / 2);
    if (s.background) background(p, n, r, radius);
    borders(p, n, r, radius);
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, TextContent>) text(p, n);
            else if constexpr (std::is_same_v<T, IconContent>) icon(p, n, c.icon.name);
            else if constexpr (std::is_same_v<T, SwitchContent>) switch_control(p, n, c.on);
            else if constexpr (std::is_same_v<T, InputContent>) input_frame(p, n, c.input && c.input->has_focus());
        },
        n.element->element_content());
    if (n.children.empty()) return;
    if (!n.clips) {
        for (const auto& c : n.children) node(p, c, clip);
        return;
    }
    // Children see only the padding box within the outer clip. Save and restore keep that clip to
    // this subtree, and the scrollbar is drawn afterwards, over the children.
    QRectF inner = qrect(n.padding_box()).intersected(clip);
    p.save();
    p.setClipRect(inner, Qt::IntersectClip);
    for (const auto& c : n.children) node(p, c, inner);
    p.restore();
    scrollbar(p, n);
}

void Painter::background(QPainter& p, const LayoutNode& n, const QRectF& r, float radius) {
    QBrush brush;
    if (const auto* c = std::get_if<Hsla>(&*n.style.background)) {
        if (c->is_transparent()) return;
        brush = QBrush(qcolor(*c));
    } else {
        const auto& g = std::get<LinearGradient>(*n.style.background);
        // The CSS gradient line: through the centre at the angle, long enough that the corners
        // get the end colours.
        double a = g.angle * std::numbers::pi / 180.0;
        // With y growing downward, 0° points up as (0, -1) and 90° points right as (1, 0).
        double dx = std::sin(a), dy = -std::cos(a);
        // Half the line is the box's extent along the direction. A 200 x 100 box at 0° gets 50, so
        // the line runs from bottom centre to top centre; at 45° it gets (141.4 + 70.7) / 2 ≈
        // 106.1.
        double half = (std::abs(r.width() * dx) + std::abs(r.height() * dy)) / 2;
        QPointF mid = r.center();
        QLinearGradient lg(mid - QPointF(dx * half, dy * half), mid + QPointF(dx * half, dy * half));
        for (const auto& st : g.stops) lg.setColorAt(std::clamp(st.position, 0.0f, 1.0f), qcolor(st.color));
        brush = QBrush(lg);
    }
    p.fillPath(rounded(r, radius), brush);
}

void Painter::borders(QPainter& p, const LayoutNode& n, const QRectF& r, float radius) {
    const auto& b = n.borders;
    if (b.top <= 0 && b.right <= 0 && b.bottom <= 0 && b.left <= 0) return;
    if (!n.style.border_color || n.style.border_color->is_transparent()) return;
    QRectF inner = r.adjusted(b.left, b.top, -b.right, -b.bottom);
    float widest = std::max({b.top, b.right, b.bottom, b.left});
    // The inner radius shrinks by the widest side: 8 px corners with a 2 px border leave 6 px, and
    // a border of 8 px or more leaves square inner corners.
    QPainterPath ring = rounded(r, radius).subtracted(rounded(inner, std::max(0.0f, radius - widest)));
    p.fillPath(ring, qcolor(*n.style.border_color));
}

void Painter::text(QPainter& p, const LayoutNode& n) {
    const std::string& s = std::get<TextContent>(n.element->element_content()).text;
    const TextStyle& t = n.text;
    const QFontMetricsF& fm = text_.metrics(t);
    float lh = text_.line_height(t);
    // Centres ascent plus descent in the line height, then moves down to the baseline: a 24 px
    // line with ascent 14 and descent 4 gives (24 - 18) / 2 + 14 = 17.
    float offset = (lh - static_cast<float>(fm.ascent() + fm.descent())) / 2 + static_cast<float>(fm.ascent());
    p.setFont(text_.font(t));
    p.setPen(qcolor(t.color));
    if (t.nowrap) {
        QString line = qstring(s);
        // The half-pixel slack, also given to the line breaker below, keeps text measured at
        // exactly the box width from being elided or wrapped by rounding.
        if (t.ellipsis && fm.horizontalAdvance(line) > n.box.w + 0.5) line = fm.elidedText(line, Qt::ElideRight, n.box.w);
        p.drawText(QPointF(n.box.x, n.box.y + offset), line);
        return;
    }
    float y = n.box.y + offset;
    for (auto line : text_.lines(s, t, n.box.w + 0.5f)) {
        p.drawText(QPointF(n.box.x, y), qstring(line));
        y += lh;
    }
}

// Renders once per name, size, colour and pixel ratio. A name whose file failed to open is
// remembered, so its warning prints once and every later call returns nullptr.
const QImage* Painter::icon_image(const std::string& name, int size, QRgb color, qreal dpr) {
    std::string key = fmt::format("{}|{}|{:08x}|{}", name, size, color, dpr);
    if (auto it = icons_.find(key); it != icons_.end()) return &it->second;
    if (missing_.contains(name)) return nullptr;
    auto svg = svgs_.find(name);
    if (svg == svgs_.end()) {
        QFile file(QString::fromStdString(icons::icon_file(name).string()));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "pocketglass: icon \"%s\" not found in %s\n", name.c_str(),
                         icons::icon_dir().c_str());
            missing_.insert(name);
            return nullptr;
        }
        svg = svgs_.emplace(name, file.readAll()).first;
    }
    QByteArray tinted = svg->second;
    // Tints by replacing each currentColor with #rrggbb, so the colour's alpha is dropped here and
    // applied as opacity when drawn.
    tinted.replace("currentColor", QColor(color).name(QColor::HexRgb).toUtf8());
    QSvgRenderer renderer(tinted);
    // Sized in device pixels but drawn at logical size: 16 at ratio 2 is a 32 x 32 image shown as
    // 16.
    QImage image(QSize(size, size) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    {
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing);
        renderer.render(&ip, QRectF(0, 0, size, size));
    }
    ++icon_renders_;
    return &icons_.emplace(std::move(key), std::move(image)).first->second;
}

void Painter::icon(QPainter& p, const LayoutNode& n, const std::string& name) {
    float side = std::min(n.box.w, n.box.h);
    if (side <= 0) return;
    QColor c = qcolor(n.text.color);
    // Icons are drawn at whole pixel sizes, centred in their box; alpha is applied on drawing.
    int size = std::max(1, static_cast<int>(std::lround(side)));
    const QImage* image = icon_image(name, size, c.rgb(), p.device() ? p.device()->devicePixelRatioF() : 1.0);
    if (!image) return;
    p.save();
    p.setOpacity(p.opacity() * c.alphaF());
    // Centred: a 20 x 30 box gets a 20 px image placed 5 px down.
    p.drawImage(QPointF(n.box.x + (n.box.w - size) / 2, n.box.y + (n.box.h - size) / 2), *image);
    p.restore();
}

void Painter::switch_control(QPainter& p, const LayoutNode& n, bool on) {
    QRectF r = qrect(n.box);
    const ThemeTokens& t = theme_->tokens;
    // A pill track with the thumb circle 2 px inside it, at the right when on, so a 20 px high
    // switch has a 16 px thumb.
    p.fillPath(rounded(r, static_cast<float>(r.height() / 2)), qcolor(on ? t.switch_on : t.switch_off));
    double d = r.height() - 4;
    QRectF thumb(on ? r.right() - 2 - d : r.left() + 2, r.top() + 2, d, d);
    QPainterPath dot;
    dot.addEllipse(thumb);
    p.fillPath(dot, qcolor(t.switch_thumb));
}

void Painter::input_frame(QPainter& p, const LayoutNode& n, bool focused) {
    QRectF r = qrect(n.box);
    const ThemeTokens& t = theme_->tokens;
    float radius = std::min(theme_->radius, n.box.h / 2);
    p.fillPath(rounded(r, radius), qcolor(t.input_background));
    QPainterPath ring = rounded(r, radius).subtracted(rounded(r.adjusted(1, 1, -1, -1), std::max(0.0f, radius - 1)));
    p.fillPath(ring, qcolor(focused ? t.input_border_focused : t.input_border));
}

void Painter::scrollbar(QPainter& p, const LayoutNode& n) {
    auto g = scrollbar_geometry(n);
    if (!g) return;
    bool active = state_->thumb_active == &n;
    // Shown always when the theme says so, otherwise only while the pointer is over the node or
    // its thumb is active, which also gives the thumb its hover colour.
    bool shown = theme_->scrollbar_show == ScrollbarShow::Always || state_->pointer_in == &n || active;
    if (!shown) return;
    const ThemeTokens& t = theme_->tokens;
    if (!t.scrollbar_track.is_transparent()) p.fillRect(qrect(g->track), qcolor(t.scrollbar_track));
    QRectF thumb = qrect(g->thumb);
    p.fillPath(rounded(thumb, 3), qcolor(active ? t.scrollbar_thumb_hover : t.scrollbar_thumb));
}

}  // namespace kit
