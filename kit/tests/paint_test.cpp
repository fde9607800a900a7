// The painter's pixels: small offscreen frames probed where a painting fault would show, each
// over a background of a known colour.
#include <gtest/gtest.h>

#include <QImage>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPainter>
#include <QRegion>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>

#include "../../core/tests/test_support.hpp"
#include "application.hpp"
#include "gradient_runs.hpp"
#include "icons.hpp"
#include "paint.hpp"
#include "qt_text.hpp"
#include "testing.hpp"

namespace {

constexpr std::uint32_t ground = 0x204060;  // the root's background in every frame

// Lays `box` out inside a root of `ground` colour, `width` × `height`, and paints it.
struct Frame {
    kit::App app;
    kit::testing::Canvas canvas;

    Frame(float width, float height, kit::Element box) : canvas(app, width, height) {
        canvas.frame(kit::div().size_full().relative().bg(kit::rgb(ground)).child(std::move(box)));
    }
    kit::Rgba at(int x, int y) const { return canvas.pixel(x, y); }
};

kit::Rgba rgb(std::uint32_t c) { return kit::rgb(c).to_rgba(); }

// `from` moved `amount` of the way to `to`: a colour at that alpha over `from`.
kit::Rgba over(std::uint32_t from, std::uint32_t to, float amount) {
    return kit::mix(kit::rgb(from), kit::rgb(to), amount).to_rgba();
}

::testing::AssertionResult near(kit::Rgba got, kit::Rgba want, float tolerance = 0.04f) {
    float worst =
        std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
    if (worst <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got rgb(" << got.r * 255 << ", " << got.g * 255 << ", " << got.b * 255
           << "), want rgb(" << want.r * 255 << ", " << want.g * 255 << ", " << want.b * 255 << ")";
}

kit::Element placed(float x, float y, float w, float h) {
    return kit::div().absolute().left(kit::px(x)).top(kit::px(y)).w(kit::px(w)).h(kit::px(h));
}

TEST(Paint, AGradientRunsFromItsFirstColourToItsLastAlongItsAngle) {
    struct Case {
        float angle;
        int first_x, first_y, last_x, last_y;  // where the first and the last colour show
    };
    for (Case c : {Case{90, 12, 30, 207, 30}, Case{270, 207, 30, 12, 30},
                   Case{180, 110, 11, 110, 48}, Case{0, 110, 48, 110, 11}}) {
        Frame f(220, 60,
                placed(10, 10, 200, 40)
                    .bg(kit::linear_gradient(c.angle, kit::stop(kit::rgb(0xff0000), 0),
                                             kit::stop(kit::rgb(0x0000ff), 1))));
        EXPECT_TRUE(near(f.at(c.first_x, c.first_y), rgb(0xff0000), 0.06f)) << c.angle;
        EXPECT_TRUE(near(f.at(c.last_x, c.last_y), rgb(0x0000ff), 0.06f)) << c.angle;
        EXPECT_TRUE(near(f.at(110, 30), over(0xff0000, 0x0000ff, 0.5f), 0.06f)) << c.angle;
    }
}

TEST(Paint, ATranslucentBoxShowsTheBackgroundThroughItsMiddle) {
    struct Case {
        const char* name;
        kit::Element box;
    };
    const Case cases[] = {
        {"a card: rounded, with a border", placed(10, 10, 160, 120)
                                               .rounded(kit::px(14))
                                               .border_1()
                                               .border_color(kit::rgba(0xffffff14))
                                               .bg(kit::rgba(0xffffff80))},
        {"tall and square", placed(10, 10, 160, 120).bg(kit::rgba(0xffffff80))},
        {"small and square", placed(10, 10, 160, 40).bg(kit::rgba(0xffffff80))},
    };
    for (const auto& c : cases) {
        Frame f(180, 140, c.box);
        EXPECT_TRUE(near(f.at(90, 30), over(ground, 0xffffff, 128.0f / 255))) << c.name;
        EXPECT_TRUE(near(f.at(5, 5), rgb(ground))) << c.name;
    }
}

TEST(Paint, ABorderOfOnePixelIsOnePixelWide) {
    struct Case {
        const char* name;
        kit::Element box;
        bool left, right;
    };
    const Case cases[] = {
        {"every side, square", placed(10, 10, 100, 50).border_1().border_color(kit::rgb(0xff0000)),
         true, true},
        {"every side, rounded",
         placed(10, 10, 100, 100).rounded(kit::px(8)).border_1().border_color(kit::rgb(0xff0000)),
         true, true},
        {"the right side only",
         placed(10, 10, 100, 50).border_r(kit::px(1)).border_color(kit::rgb(0xff0000)), false,
         true},
    };
    for (const auto& c : cases) {
        Frame f(130, 130, c.box);
        EXPECT_TRUE(near(f.at(9, 30), rgb(ground))) << c.name;
        EXPECT_TRUE(near(f.at(10, 30), rgb(c.left ? 0xff0000 : ground))) << c.name;
        EXPECT_TRUE(near(f.at(11, 30), rgb(ground))) << c.name;
        EXPECT_TRUE(near(f.at(108, 30), rgb(ground))) << c.name;
        EXPECT_TRUE(near(f.at(109, 30), rgb(c.right ? 0xff0000 : ground))) << c.name;
        EXPECT_TRUE(near(f.at(110, 30), rgb(ground))) << c.name;
    }
}

TEST(Paint, ARoundedBoxClipsWhatItHoldsToItsCorners) {
    struct Case {
        const char* name;
        float border;
    };
    for (Case c : {Case{"without a border", 0}, Case{"with a border", 2}}) {
        Frame f(130, 130,
                placed(10, 10, 100, 100)
                    .rounded(kit::px(30))
                    .overflow_hidden()
                    .border(kit::px(c.border))
                    .border_color(kit::rgb(0xff0000))
                    .child(kit::div().size_full().bg(kit::rgb(0x00ff00))));
        for (auto [x, y] : {std::pair{13, 13}, {106, 13}, {13, 106}, {106, 106}})
            EXPECT_TRUE(near(f.at(x, y), rgb(ground))) << c.name << " at " << x << ", " << y;
        for (auto [x, y] : {std::pair{60, 60}, {60, 14}, {14, 60}, {105, 60}})
            EXPECT_TRUE(near(f.at(x, y), rgb(0x00ff00))) << c.name << " at " << x << ", " << y;
    }
}

TEST(Paint, WrappedTextStaysInsideItsBox) {
    const std::string texts[] = {
        "Pocketglass-19-41-55-adb-R58M123ABC-xyz__adb-tls-connect__tcp.mkv",
        "see 127.0.0.1:35219127.0.0.1:35219 and more",
    };
    for (const auto& text : texts) {
        Frame f(300, 200,
                placed(10, 10, 80, 180)
                    .text_size(kit::px(14))
                    .text_color(kit::rgb(0xffffff))
                    .child(kit::text(text)));
        int inside = 0, outside = 0, below_first_line = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 300; ++x) {
                if (near(f.at(x, y), rgb(ground), 0.1f)) continue;
                (x < 91 ? inside : outside) += 1;
                if (y > 30) ++below_first_line;
            }
        }
        EXPECT_GT(inside, 100) << text;
        EXPECT_GT(below_first_line, 50) << text << ": it wraps";
        EXPECT_EQ(outside, 0) << text;
    }
}

// Text is measured from its words and blanks shaped apart; a line measures what shaping it
// whole gives, kerning across its blanks included.
TEST(TextMeasure, ALineMeasuresAsTheWholeLineShaped) {
    kit::testing::ensure_qt();
    kit::QtTextMeasurer measurer;
    for (int weight : {400, 600}) {
        kit::TextStyle style{.size = 14, .weight = weight, .nowrap = true};
        for (const char* line :
             {"AVA To Wa Yo", "Pocketglass  is   ready", "Tap \"Allow\" on the phone.",
              "Galaxy S23 \xc2\xb7 192.168.1.20:5555",
              "\xc3\x84\xc3\x96 \xe2\x80\x93 "
              "\xe2\x80\x9cquoted\xe2\x80\x9d",
              "  blanks around  ", "x", " "}) {
            float whole = static_cast<float>(
                measurer.metrics(style).horizontalAdvance(QString::fromUtf8(line)));
            EXPECT_NEAR(measurer.measure(line, style, std::nullopt).width, whole, 0.01f)
                << line << " at " << weight;
        }
    }
}

}  // namespace

namespace {

// A window dragged through many sizes draws its rounded gradient at each: the cached pictures
// stay within their budget however many sizes pass, and the newest frame is still right.
TEST(Paint, CachedBoxesStayWithinTheirBudgetAcrossManySizes) {
    kit::App app;
    auto gradient = [] {
        return kit::div()
            .size_full()
            .rounded(kit::px(12))
            .bg(kit::linear_gradient(160, kit::stop(kit::rgb(0xff0000), 0),
                                     kit::stop(kit::rgb(0x0000ff), 1)));
    };
    std::size_t drawn = 0;
    for (int step = 0; step < 60; ++step) {
        kit::testing::Canvas canvas(app, 600 + step, 600);
        canvas.frame(gradient());
        drawn += static_cast<std::size_t>(600 + step) * 600 * 4;
        EXPECT_LE(kit::drawing(app)->painter.box_bytes(), kit::Painter::box_budget);
        if (step == 59) {
            EXPECT_GT(canvas.pixel(20, 20).r, canvas.pixel(20, 20).b);
        }
    }
    ASSERT_GT(drawn, 2 * kit::Painter::box_budget);  // the test would pass without a budget else
}

// A square gradient, such as a window's background, is filled where it is drawn: no picture of
// it is made (one the size of the window, before the first frame) or held.
TEST(Paint, ASquareGradientIsFilledWithoutAPictureOfIt) {
    kit::App app;
    kit::testing::Canvas canvas(app, 1120, 780);
    canvas.frame(kit::div().size_full().bg(kit::linear_gradient(
        160, kit::stop(kit::rgb(0xff0000), 0), kit::stop(kit::rgb(0x0000ff), 1))));
    EXPECT_EQ(kit::drawing(app)->painter.picture_renders(), 0u);
    EXPECT_EQ(kit::drawing(app)->painter.box_bytes(), 0u);
    kit::Rgba top = canvas.pixel(5, 5), bottom = canvas.pixel(1114, 774);
    EXPECT_GT(top.r, 0.9f);
    EXPECT_GT(bottom.b, 0.9f);
    EXPECT_EQ(top.a, 1.0f);
}

// The box pictures a frame lacks are drawn before it is painted, each once however many boxes
// share it, side by side with its icons; those of boxes out of sight are not drawn at all.
TEST(Paint, TheBoxPicturesAFrameLacksAreDrawnAheadEachOnce) {
    kit::App app;
    auto pill = [](std::uint32_t fill) {
        return kit::div()
            .flex_shrink_0()
            .w(kit::px(90))
            .h(kit::px(28))
            .rounded(kit::px(9999))
            .border_1()
            .border_color(kit::rgb(0x3b4252))
            .bg(kit::rgb(fill));
    };
    auto tree = [&] {
        return kit::div()
            .size_full()
            .flex_col()
            .gap(kit::px(8))
            .child(pill(0x1e2230))
            .child(pill(0x1e2230))  // the same picture as the first
            .child(pill(0x2e3440))
            .child(kit::div()
                       .flex_shrink_0()
                       .w(kit::px(200))
                       .h(kit::px(120))
                       .rounded(kit::px(14))
                       .border_1()
                       .border_color(kit::rgb(0x3b4252))
                       .bg(kit::rgb(0x1e2230)))
            .child(kit::div()
                       .flex_shrink_0()
                       .w(kit::px(90))
                       .h(kit::px(28))
                       .mt(kit::px(400))
                       .rounded(kit::px(6))
                       .bg(kit::rgb(0x4c566a)));  // below the canvas
    };
    kit::testing::Canvas canvas(app, 300, 300);
    canvas.frame(tree());
    const auto& painter = kit::drawing(app)->painter;
    EXPECT_EQ(painter.picture_renders(), 3u);
    EXPECT_EQ(painter.pictures_drawn_ahead(), 3u);
    canvas.frame(tree());
    EXPECT_EQ(painter.picture_renders(), 3u);
    kit::Rgba middle = canvas.pixel(45, 14), beside = canvas.pixel(150, 14);
    EXPECT_NEAR(middle.r, 0x1e / 255.0f, 0.01f);
    EXPECT_NEAR(beside.r, kit::theme(app).colors.background.to_rgba().r, 0.01f);  // the canvas's
}

}  // namespace

namespace {

// A square gradient is filled by Qt on its first frame and from its runs after: every frame gets
// the same pixels, wherever the box sits.
TEST(Paint, ASquareGradientLooksTheSameOnEveryFrame) {
    kit::App app;
    auto tree = [] {
        auto gradient = [](float angle) {
            return kit::linear_gradient(angle, kit::stop(kit::hsla(0.67f, 0.42f, 0.14f, 1), 0),
                                        kit::stop(kit::hsla(0.68f, 0.30f, 0.07f, 1), 1));
        };
        return kit::div()
            .size_full()
            .pt(kit::px(7))
            .pl(kit::px(13))
            .bg(gradient(160))
            .child(kit::div().w(kit::px(301)).h(kit::px(203)).bg(gradient(35)));
    };
    kit::testing::Canvas canvas(app, 640, 480);
    std::vector<std::vector<kit::Rgba>> frames;
    for (int frame = 0; frame < 3; ++frame) {
        canvas.frame(tree());
        auto& pixels = frames.emplace_back();
        for (int y = 0; y < 480; y += 3)
            for (int x = 0; x < 640; x += 3) pixels.push_back(canvas.pixel(x, y));
    }
    for (int frame = 1; frame < 3; ++frame) {
        int differ = 0;
        for (std::size_t i = 0; i < frames[0].size(); ++i) {
            const kit::Rgba &a = frames[0][i], &b = frames[frame][i];
            differ += a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
        }
        EXPECT_EQ(differ, 0) << "frame " << frame;
    }
    EXPECT_EQ(kit::drawing(app)->painter.box_bytes(), 0u);
}

// GradientRuns::draw writes runs only into frames at ratio 1: at another, a square gradient seen on
// every frame makes and keeps none.
TEST(Paint, NoGradientRunsAreMadeAtRatiosWhereTheyAreNotWritten) {
    kit::App app;
    kit::testing::Canvas canvas(app, 640, 480, 2);
    for (int frame = 0; frame < 3; ++frame)
        canvas.frame(kit::div().size_full().bg(kit::linear_gradient(
            160, kit::stop(kit::rgb(0x151534), 0), kit::stop(kit::rgb(0x0c0c17), 1))));
    for (const kit::CacheUse& use : kit::drawing(app)->painter.cache_use())
        EXPECT_TRUE(use.name != "gradient runs" || use.cost == 0) << use.cost << " bytes";
}

QBrush test_gradient(QSize size, int alpha = 255) {
    QLinearGradient g(QPointF(0, 0), QPointF(size.width(), size.height()));
    g.setColorAt(0, QColor(21, 21, 52, alpha));  // as subtle as a window's background
    g.setColorAt(1, QColor(12, 12, 23, alpha));
    return QBrush(g);
}

// What Qt fills for the box at `at` in an image of `image` pixels, the rest black.
QImage qt_filled(QSize image, QPoint at, QSize size) {
    QImage reference(image, QImage::Format_ARGB32_Premultiplied);
    reference.fill(Qt::black);
    QPainter p(&reference);
    kit::GradientRuns::fill(p, test_gradient(size), at, size, 0, size.height());
    return reference;
}

// Filled in bands, a gradient box gets at every ratio the pixels of one fill of the whole, opaque
// or translucent, wherever it sits.
TEST(GradientRuns, BandsFillWhatOneFillOfTheWholeFills) {
    kit::testing::ensure_qt();
    const QSize size(301, 397), image(340, 430);
    const QPoint at(13, 17);
    for (qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0}) {
        for (int alpha : {255, 160}) {
            auto filled = [&](bool banded) {
                QImage out(image * ratio, QImage::Format_ARGB32_Premultiplied);
                out.setDevicePixelRatio(ratio);
                out.fill(Qt::black);
                QPainter p(&out);
                if (banded) {
                    kit::GradientRuns::fill(p, test_gradient(size, alpha), at, size, 0,
                                            size.height());
                } else {
                    p.translate(at);
                    p.fillRect(QRect(QPoint(0, 0), size), test_gradient(size, alpha));
                }
                return out;
            };
            EXPECT_EQ(filled(true), filled(false)) << "at ratio " << ratio << ", alpha " << alpha;
        }
    }
}

// The runs write what Qt fills, only where the painter may draw (its system clip); a painter
// that clips, scales or blends, or a translucent gradient, is left to Qt.
TEST(GradientRuns, WriteWhatQtFillsWhereThePainterMayDraw) {
    kit::testing::ensure_qt();
    const QSize size(257, 131), image(300, 200);
    const QPoint at(11, 23);
    auto runs = kit::GradientRuns::make(test_gradient(size), size);
    ASSERT_TRUE(runs);
    EXPECT_LT(runs->bytes(), static_cast<std::size_t>(size.width() * size.height()));  // a quarter
    EXPECT_FALSE(kit::GradientRuns::make(QBrush([&] {
                                             QLinearGradient g(QPointF(0, 0), QPointF(257, 0));
                                             g.setColorAt(0, Qt::red);
                                             g.setColorAt(1, Qt::blue);
                                             return g;
                                         }()),
                                         size));  // a colour for every pixel: a picture would do
    EXPECT_FALSE(kit::GradientRuns::make(test_gradient(size, 200), size));

    QImage whole(image, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::black);
    {
        QPainter p(&whole);
        EXPECT_TRUE(runs->draw(p, QRect(at, size)));
    }
    EXPECT_EQ(whole, qt_filled(image, at, size));

    QImage clipped(image, QImage::Format_ARGB32_Premultiplied);
    clipped.fill(Qt::black);
    const QRegion allowed = QRegion(40, 30, 50, 60).united(QRegion(150, 100, 200, 20));
    {
        QPainter p(&clipped);
        p.paintEngine()->setSystemClip(allowed);
        EXPECT_TRUE(runs->draw(p, QRect(at, size)));
    }
    QImage reference = qt_filled(image, at, size);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(clipped.pixel(x, y),
                      allowed.contains(QPoint(x, y)) ? reference.pixel(x, y) : qRgb(0, 0, 0))
                << x << ", " << y;

    struct Refused {
        const char* name;
        std::function<void(QPainter&)> set_up;
        QSize drawn;
    };
    const Refused refused[] = {
        {"a clip", [](QPainter& p) { p.setClipRect(0, 0, 100, 100); }, size},
        {"half a pixel along", [](QPainter& p) { p.translate(0.5, 0); }, size},
        {"not the size it was made for", [](QPainter&) {}, QSize(10, 10)},
        {"half opaque", [](QPainter& p) { p.setOpacity(0.5); }, size},
        {"composing by multiplying",
         [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }, size},
    };
    for (const Refused& r : refused) {
        QImage untouched(image, QImage::Format_ARGB32_Premultiplied);
        untouched.fill(Qt::black);
        QImage black = untouched.copy();
        {
            QPainter p(&untouched);
            r.set_up(p);
            EXPECT_FALSE(runs->draw(p, QRect(at, r.drawn))) << r.name;
        }
        EXPECT_EQ(untouched, black) << r.name;
    }
}

}  // namespace

namespace {

// A device that records, in device rows, the height of each piece the painter gives Qt that Qt
// would hand to its thread pool when tall: a gradient or translucent fill, a stretched image.
class PoolPieces : public QPaintDevice {
public:
    PoolPieces(QSize logical, qreal ratio) : size_(logical * ratio), ratio_(ratio) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    // The tallest piece, and what it was.
    int tallest() const { return engine_.tallest; }
    const std::string& what() const { return engine_.what; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return static_cast<int>(ratio_);
        case PdmDevicePixelRatioScaled: return static_cast<int>(ratio_ * devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
        }
    }

private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        Type type() const override { return User; }
        void updateState(const QPaintEngineState& s) override {
            if (s.state() & DirtyTransform) transform = s.transform();
            if (s.state() & DirtyBrush) brush = s.brush();
        }
        void note(const QRectF& r, const char* kind) {
            QRectF device = transform.mapRect(r);
            int rows = qRound(device.bottom()) - qRound(device.top());
            if (rows <= tallest) return;
            tallest = rows;
            what = std::string(kind) + " at " + std::to_string(device.top()) + ", " +
                   std::to_string(rows) + " rows";
        }
        void drawRects(const QRectF* rects, int count) override {
            if (brush.style() == Qt::SolidPattern && brush.color().alpha() == 255) return;
            for (int i = 0; i < count; ++i) note(rects[i], "a fill");
        }
        void drawImage(const QRectF& r, const QImage&, const QRectF& source,
                       Qt::ImageConversionFlags) override {
            QSizeF device = transform.mapRect(r).size();
            if (std::abs(device.width() - source.width()) > 0.5 ||
                std::abs(device.height() - source.height()) > 0.5)
                note(r, "a stretched image");
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath& path) override { note(path.boundingRect(), "a path"); }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem&) override {}

        QTransform transform;
        QBrush brush;
        int tallest = 0;
        std::string what;
    };
    QSize size_;
    qreal ratio_;
    mutable Engine engine_;
};

// At every ratio, whatever the painter gives Qt that its thread pool would take when tall stays
// under the 96 device rows from which it does: a window's gradient, a translucent box filled
// directly or stretched from nine pieces.
TEST(Paint, NothingTallEnoughToWakeQtsThreadPoolIsGivenToQt) {
    kit::testing::ensure_qt();
    const QSize size(1120, 780);
    auto tree = [] {
        return kit::div()
            .size_full()
            .relative()
            .bg(kit::linear_gradient(160, kit::stop(kit::hsla(0.67f, 0.42f, 0.14f, 1), 0),
                                     kit::stop(kit::hsla(0.68f, 0.30f, 0.07f, 1), 1)))
            .child(placed(20, 20, 300, 63).bg(kit::rgba(0xffffff30)))
            .child(placed(20, 100, 300, 400).rounded(kit::px(12)).bg(kit::rgba(0xffffff30)))
            .child(placed(400, 20, 500, 700)
                       .bg(kit::linear_gradient(35, kit::stop(kit::rgb(0x102030), 0),
                                                kit::stop(kit::rgb(0x304050), 1))));
    };
    for (qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0}) {
        kit::App app;
        const kit::Element root = tree();
        const kit::LayoutNode laid = kit::testing::lay_out(root, size.width(), size.height());
        PoolPieces device(size, ratio);
        for (int frame = 0; frame < 3; ++frame) {  // the runs of square gradients come second
            QPainter p(&device);
            kit::drawing(app)->painter.paint(p, laid, kit::theme(app), 14, {});
        }
        EXPECT_LT(device.tallest(), 96) << "at ratio " << ratio << ": " << device.what();
    }
}

// Rounded, bordered, translucent boxes: a card, a pill and one too small for nine pieces.
constexpr QRectF boxes[] = {{13, 11, 161, 97}, {10, 130, 90, 28}, {121, 131, 21, 23}};
constexpr float box_radius = 14;
constexpr std::uint32_t box_fill = 0xffffff30, box_edge = 0xffffff70;  // RGBA

// The boxes as Qt draws them straight into a frame of `size` at `ratio`, over the ground.
QImage qt_drawn(QSize size, double ratio) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor::fromRgb(ground));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    auto qt = [](std::uint32_t rgba) { return QColor::fromRgba((rgba >> 8) | (rgba << 24)); };
    for (const QRectF& box : boxes) {
        qreal radius = std::min<qreal>(box_radius, std::min(box.width(), box.height()) / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(qt(box_fill));
        p.drawRoundedRect(box, radius, radius);
        p.setPen(QPen(qt(box_edge), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    }
    return image;
}

// A box drawn from cached pieces looks at every device pixel ratio as Qt draws it directly: an
// even middle without seams, its corners and border where Qt puts them.
TEST(Paint, ACachedBoxLooksAsQtDrawsItAtEveryRatio) {
    const QSize size(192, 168);  // whole device pixels at every ratio
    for (double ratio : {1.0, 1.25, 1.5, 1.75}) {
        kit::App app;
        kit::testing::Canvas canvas(app, static_cast<float>(size.width()),
                                    static_cast<float>(size.height()), ratio);
        auto root = kit::div().size_full().relative().bg(kit::rgb(ground));
        for (const QRectF& b : boxes)
            root.child(placed(static_cast<float>(b.x()), static_cast<float>(b.y()),
                              static_cast<float>(b.width()), static_cast<float>(b.height()))
                           .rounded(kit::px(box_radius))
                           .border_1()
                           .border_color(kit::rgba(box_edge))
                           .bg(kit::rgba(box_fill)));
        canvas.frame(std::move(root));
        QImage want = qt_drawn(size, ratio);
        int off = 0;
        std::string first;
        for (int y = 0; y < want.height(); ++y) {
            for (int x = 0; x < want.width(); ++x) {
                QColor w = want.pixelColor(x, y);
                auto same = near(canvas.pixel(x, y),
                                 {static_cast<float>(w.redF()), static_cast<float>(w.greenF()),
                                  static_cast<float>(w.blueF()), 1},
                                 1.5f / 255);  // blending twice rounds apart
                if (!same && off++ == 0)
                    first = std::to_string(x) + ", " + std::to_string(y) + ": " + same.message();
            }
        }
        EXPECT_EQ(off, 0) << "device pixels unlike Qt's at " << ratio << ", the first at " << first;
    }
}

}  // namespace

namespace {

// A rounded gradient of its own per `variant`: a picture of the whole box each.
kit::Element rounded_gradient(int variant) {
    return kit::div()
        .absolute()
        .top(kit::px(0))
        .left(kit::px(0))
        .bottom(kit::px(0))
        .right(kit::px(0))
        .rounded(kit::px(12))
        .bg(kit::linear_gradient(static_cast<float>(variant), kit::stop(kit::rgb(0xff0000), 0),
                                 kit::stop(kit::rgb(0x0000ff), 1)));
}

// A frame whose pictures need more than the budget keeps what fits from one frame to the next and
// draws only the rest again, rather than every picture every frame.
TEST(Paint, AFrameThatNeedsMoreThanTheBudgetKeepsWhatFits) {
    kit::App app;
    const int width = 1000, height = 600, boxes = 20;
    kit::testing::Canvas canvas(app, width, height);
    auto tree = [&] {
        auto root = kit::div().size_full().relative();
        for (int i = 0; i < boxes; ++i) root.child(rounded_gradient(i));
        return root;
    };
    const auto& painter = kit::drawing(app)->painter;
    const std::size_t fits = kit::Painter::box_budget / (std::size_t{width} * height * 4 + 64);
    ASSERT_LT(fits, static_cast<std::size_t>(boxes));
    canvas.frame(tree());
    kit::Rgba first = canvas.pixel(500, 300);
    for (int frame = 0; frame < 2; ++frame) {
        std::size_t before = painter.picture_renders();
        canvas.frame(tree());
        EXPECT_LE(painter.picture_renders() - before, boxes - fits) << "frame " << frame + 2;
        EXPECT_LE(painter.box_bytes(), kit::Painter::box_budget);
    }
    kit::Rgba last = canvas.pixel(500, 300);
    EXPECT_TRUE(first.r == last.r && first.g == last.g && first.b == last.b);
}

std::string code_point(int cp) {  // as UTF-8, below U+0800
    return cp < 0x80 ? std::string(1, static_cast<char>(cp))
                     : std::string{static_cast<char>(0xc0 | (cp >> 6)),
                                   static_cast<char>(0x80 | (cp & 0x3f))};
}

// Frames that show ever new things: every cache of the painter and its measurer lets values go
// and stays within its budget.
TEST(Paint, EveryCacheStaysWithinItsBudget) {
    kit::App app;
    auto caches = kit::drawing(app);  // one set of caches for every canvas here
    test_support::TempDir icon_dir;   // the icon set's "wifi" and icon files of 8 KiB each
    std::filesystem::copy_file(kit::icons::icon_file("wifi"), icon_dir / "wifi.svg");
    for (int i = 0; i < 40; ++i)
        std::ofstream(icon_dir / ("pad-" + std::to_string(i) + ".svg"))
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><!--"
            << std::string(8192, ' ') << "--><circle cx=\"12\" cy=\"12\" r=\"9\" "
            << "fill=\"currentColor\"/></svg>";
    auto grid = [] { return kit::div().size_full().flex_row().flex_wrap().items_start(); };
    struct Work {
        const char* what;
        int frames;
        std::function<kit::Element(int)> frame;
    };
    const Work work[] = {
        {"a rounded gradient at ever other sizes", 20,
         [](int f) {
             return kit::div().size_full().relative().child(
                 rounded_gradient(0).right(kit::px(static_cast<float>(10 * f))));
         }},
        {"a square gradient at ever other sizes, each twice", 40,
         [](int f) {
             return kit::div()
                 .size_full()
                 .pr(kit::px(static_cast<float>(10 * (f / 2))))
                 .child(kit::div().size_full().bg(
                     kit::linear_gradient(160, kit::stop(kit::hsla(0.67f, 0.42f, 0.14f, 1), 0),
                                          kit::stop(kit::hsla(0.68f, 0.30f, 0.07f, 1), 1))));
         }},
        {"icons in ever other colours", 10,
         [&](int f) {
             auto root = grid();
             for (int i = 0; i < 30; ++i)
                 root.child(
                     kit::icon("wifi")
                         .size(kit::px(48))
                         .text_color(kit::rgb(static_cast<std::uint32_t>(0x102030 + 30 * f + i))));
             return root;
         }},
        {"icons from ever other files", 40,
         [&](int f) {
             return grid().child(kit::icon("pad-" + std::to_string(f)).size(kit::px(16)));
         }},
        {"ever other texts, in ever other sizes", 20,
         [&](int f) {
             auto root = grid().text_size(kit::px(8));
             root.child(kit::div()
                            .text_size(kit::px(9 + static_cast<float>(f) / 2))
                            .child(kit::text("Size")));
             for (int i = 0; i < 1200; ++i)  // the first 300 or so are seen
                 root.child(
                     kit::div().child(kit::text("a " + code_point(0x100 + (f * 1200 + i) % 1100) +
                                                std::to_string(i + 1200 * f))));
             return root;
         }},
    };
    {
        test_support::ScopedEnv icons("POCKETGLASS_ICON_DIR", icon_dir.path().string());
        for (const auto& w : work) {
            kit::testing::Canvas canvas(app, 1000, 600);
            for (int f = 0; f < w.frames; ++f) canvas.frame(w.frame(f));
        }
    }
    for (const kit::CacheUse& use : caches->painter.cache_use()) {
        EXPECT_LE(use.cost, use.budget) << use.name;
        EXPECT_GT(use.let_go, 0u) << use.name << ": the work did not fill it";
    }
}

}  // namespace
