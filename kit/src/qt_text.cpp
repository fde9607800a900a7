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
        if (QFontDatabase::families().contains(QString::fromStdString(wanted)))
            return QString::fromStdString(wanted);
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

bool continues_code_point(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

std::string_view first_code_point(std::string_view s) {
    std::size_t end = 1;
    while (end < s.size() && continues_code_point(s[end])) ++end;
    return s.substr(0, end);
}

std::string_view last_code_point(std::string_view s) {
    std::size_t start = s.size() - 1;
    while (start > 0 && continues_code_point(s[start])) --start;
    return s.substr(start);
}

QString qstring(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

// Shaping is the costly part of measuring, and a layout tries the lines of a text at several
// widths, each as a longer and longer run of words. A run measures what shaping it alone gives:
// its words and blanks, each shaped once per face, plus the kerning across each boundary
// between a word and a blank, which shaping the run as a whole adds and its parts alone do not.
float QtTextMeasurer::advance(Face& face, std::string_view piece) {
    float width = 0;
    std::string_view before;  // the last code point of the token before
    for (std::size_t i = 0; i < piece.size();) {
        bool blank = piece[i] == ' ';
        std::size_t end = blank ? piece.find_first_not_of(' ', i) : piece.find(' ', i);
        if (end == std::string_view::npos) end = piece.size();
        std::string_view token = piece.substr(i, end - i);
        if (!before.empty()) width += kerning(face, before, first_code_point(token));
        width += blank ? static_cast<float>(token.size()) * word_advance(face, " ") +
                             static_cast<float>(token.size() - 1) * kerning(face, " ", " ")
                       : word_advance(face, token);
        before = last_code_point(token);
        i = end;
    }
    return width;
}

float QtTextMeasurer::word_advance(Face& face, std::string_view word) {
    if (auto it = face.advances.find(word); it != face.advances.end()) return it->second;
    QString text = qstring(word);
    // A single character needs no shaping: its advance comes straight from the font.
    auto width = static_cast<float>(text.size() == 1 ? face.metrics.horizontalAdvance(text[0])
                                                     : face.metrics.horizontalAdvance(text));
    if (face.advances.size() > 20000) face.advances.clear();
    face.advances.emplace(std::string(word), width);
    return width;
}

// What the font's kerning adds between two code points: the pair shaped together, less each.
float QtTextMeasurer::kerning(Face& face, std::string_view left, std::string_view right) {
    std::string pair = std::string(left).append(right);
    if (auto it = face.kerning.find(pair); it != face.kerning.end()) return it->second;
    auto together = static_cast<float>(face.metrics.horizontalAdvance(qstring(pair)));
    float k = together - word_advance(face, left) - word_advance(face, right);
    return face.kerning.emplace(std::move(pair), k).first->second;
}

std::vector<std::string_view> QtTextMeasurer::lines(std::string_view text, const TextStyle& style,
                                                    std::optional<float> max_width) {
    Face& f = face(style);
    auto width = [this, &f](std::string_view piece) { return advance(f, piece); };
    return break_lines(text, style.nowrap ? std::nullopt : max_width, width, style.break_anywhere);
}

TextSize QtTextMeasurer::measure(std::string_view text, const TextStyle& style,
                                 std::optional<float> max_width) {
    std::optional<float> wrap = style.nowrap ? std::nullopt : max_width;
    std::string_view key = key_.clear()
                               .add(style.size)
                               .add(style.weight)
                               .add(style.line_height)
                               .add(wrap ? *wrap : -1.0f)
                               .add(style.break_anywhere)
                               .add(text)
                               .view();
    if (auto it = sizes_.find(key); it != sizes_.end()) return it->second;
    Face& f = face(style);
    float widest = 0;
    auto ls = lines(text, style, wrap);
    for (auto l : ls) widest = std::max(widest, advance(f, l));
    TextSize size{widest, line_height(style) * static_cast<float>(ls.size())};
    if (sizes_.size() > 20000) sizes_.clear();
    sizes_.emplace(std::string(key), size);
    return size;
}

}  // namespace kit
