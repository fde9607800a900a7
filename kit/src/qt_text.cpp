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
    if (Face* kept = faces_.find(key)) return *kept;
    QFont f = fonts::make(style.size, style.weight);
    return faces_.insert(key, Face{f, QFontMetricsF(f)}, 1);
}

void QtTextMeasurer::next_round() {
    faces_.for_each([](Face& f) {
        f.advances.next_round();
        f.kerning.next_round();
    });
    faces_.next_round();
    sizes_.next_round();
}

std::vector<CacheUse> QtTextMeasurer::cache_use() const {
    CacheUse words{"measured words", 0, word_budget}, pairs{"kerning pairs", 0, pair_budget};
    faces_.for_each([&](const Face& f) {
        words.cost = std::max(words.cost, f.advances.cost());
        words.let_go += f.advances.let_go();
        pairs.cost = std::max(pairs.cost, f.kerning.cost());
        pairs.let_go += f.kerning.let_go();
    });
    return {faces_.use("font faces"), words, pairs, sizes_.use("measured texts")};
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
    if (const float* kept = face.advances.find(word)) return *kept;
    QString text = qstring(word);
    // A single character needs no shaping: its advance comes straight from the font.
    auto width = static_cast<float>(text.size() == 1 ? face.metrics.horizontalAdvance(text[0])
                                                     : face.metrics.horizontalAdvance(text));
    face.advances.insert(std::string(word), width, 1);
    return width;
}

// What the font's kerning adds between two code points: the pair shaped together, less each.
float QtTextMeasurer::kerning(Face& face, std::string_view left, std::string_view right) {
    std::string pair = std::string(left).append(right);
    if (const float* kept = face.kerning.find(pair)) return *kept;
    auto together = static_cast<float>(face.metrics.horizontalAdvance(qstring(pair)));
    float k = together - word_advance(face, left) - word_advance(face, right);
    return face.kerning.insert(std::move(pair), k, 1);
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
    if (const TextSize* kept = sizes_.find(key)) return *kept;
    std::string kept_key(key);
    Face& f = face(style);
    float widest = 0;
    auto ls = lines(text, style, wrap);
    for (auto l : ls) widest = std::max(widest, advance(f, l));
    TextSize size{widest, line_height(style) * static_cast<float>(ls.size())};
    sizes_.insert(std::move(kept_key), size, 1);
    return size;
}

}  // namespace kit
