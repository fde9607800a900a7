// Fonts and text measurement on Qt. Faces are cached per size and weight, measured sizes per
// text and style, so that a re-render with the same texts builds no font and measures nothing.
#include "qt_text.hpp"

#include <QFontDatabase>
#include <QStringList>
#include <cstdio>

#include "kit_theme.hpp"

namespace kit {

namespace fonts {

const QString& family() {
    // The theme's family; no theme of this program names another, so it is read once.
    static const QString chosen = [] {
        const std::string& wanted = Theme{}.font_family;
        if (QFontDatabase::families().contains(QString::fromStdString(wanted))) return QString::fromStdString(wanted);
        std::fprintf(stderr,
                     "pocketglass: the %s font is not installed (Debian package fonts-inter); "
                     "using the default sans-serif font\n",
                     wanted.c_str());
        return QStringLiteral("sans-serif");
    }();
    return chosen;
}

QFont make(float px, int weight) {
    QFont f(family());
    // Qt takes fractional sizes only in points; at the 96 dpi the kit's surfaces use, 1 px is
    // 0.75 pt.
    f.setPointSizeF(px * 0.75);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

}  // namespace fonts

QtTextMeasurer::Face& QtTextMeasurer::face(const TextStyle& style) {
    long long key = static_cast<long long>(style.size * 100) * 1000 + style.weight;
    auto it = faces_.find(key);
    if (it == faces_.end()) {
        QFont f = fonts::make(style.size, style.weight);
        it = faces_.emplace(key, Face{f, QFontMetricsF(f), {}}).first;
    }
    return it->second;
}

const QFont& QtTextMeasurer::font(const TextStyle& style) { return face(style).font; }

const QFontMetricsF& QtTextMeasurer::metrics(const TextStyle& style) { return face(style).metrics; }

float QtTextMeasurer::line_height(const TextStyle& style) {
    if (style.line_height > 0) return style.line_height;
    return static_cast<float>(metrics(style).height());
}

namespace {

bool one_code_point(std::string_view piece) {
    if (piece.empty()) return false;
    auto lead = static_cast<unsigned char>(piece[0]);
    std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xe ? 3 : 4;
    return piece.size() == length;
}

}  // namespace

// Text at its narrowest stands a code point to a line, so the advances of single code points
// are kept per face: a first frame measures each character once, not once per line.
float QtTextMeasurer::advance(Face& face, std::string_view piece) {
    bool single = one_code_point(piece);
    if (single)
        if (auto it = face.advances.find(piece); it != face.advances.end()) return it->second;
    auto width = static_cast<float>(
        face.metrics.horizontalAdvance(QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size()))));
    if (single) face.advances.emplace(std::string(piece), width);
    return width;
}

std::vector<std::string_view> QtTextMeasurer::lines(std::string_view text, const TextStyle& style,
                                                    std::optional<float> max_width) {
    Face& f = face(style);
    auto width = [this, &f](std::string_view piece) { return advance(f, piece); };
    return break_lines(text, style.nowrap ? std::nullopt : max_width, width, style.break_anywhere);
}

namespace {

// The cache key of a measurement: the numbers of the style as their bytes, then the text. A
// layout asks for the same sizes many times a frame; formatting the numbers cost more than the
// lookup itself.
std::string size_key(const TextStyle& style, float wrap, bool break_anywhere, std::string_view text) {
    std::string key;
    key.reserve(3 * sizeof(float) + sizeof(int) + sizeof(bool) + text.size());
    auto put = [&key](const auto& number) {
        key.append(reinterpret_cast<const char*>(&number), sizeof number);
    };
    put(style.size);
    put(style.weight);
    put(style.line_height);
    put(wrap);
    put(break_anywhere);
    return key.append(text);
}

}  // namespace

TextSize QtTextMeasurer::measure(std::string_view text, const TextStyle& style,
                                 std::optional<float> max_width) {
    std::optional<float> wrap = style.nowrap ? std::nullopt : max_width;
    std::string key = size_key(style, wrap ? *wrap : -1.0f, style.break_anywhere, text);
    if (auto it = sizes_.find(key); it != sizes_.end()) return it->second;
    Face& f = face(style);
    float widest = 0;
    auto ls = lines(text, style, wrap);
    for (auto l : ls) widest = std::max(widest, advance(f, l));
    TextSize size{widest, line_height(style) * static_cast<float>(ls.size())};
    if (sizes_.size() > 20000) sizes_.clear();
    sizes_.emplace(std::move(key), size);
    return size;
}

}  // namespace kit
