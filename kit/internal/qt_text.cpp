// Fonts and text measurement on Qt. Faces are cached per size and weight, measured sizes per
// text and style, so that a re-render with the same texts builds no font and measures nothing.
#include "qt_text.hpp"

#include <QFontDatabase>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kit_theme.hpp"
#include "utf8.hpp"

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
    Face& made = faces_.insert(key, Face{.font = f, .metrics = QFontMetricsF(f)}, 1);
    made.ascii.fill(-1);
    return made;
}

void QtTextMeasurer::next_round() {
    faces_.for_each([](Face& f) {
        f.advances.next_round();
        f.code_points.next_round();
        f.kerning.next_round();
    });
    faces_.next_round();
    sizes_.next_round();
}

// The caches of every face together, within the budgets of as many faces as are kept at most.
std::vector<CacheUse> QtTextMeasurer::cache_use() const {
    CacheUse words{"measured words", 0, face_budget * word_budget},
        pairs{"kerning pairs", 0, face_budget * pair_budget},
        characters{"measured characters", 0, face_budget * character_budget};
    auto add = [](CacheUse& total, const auto& cache) {
        total.cost += cache.cost();
        total.held += cache.held();
        total.let_go += cache.let_go();
    };
    faces_.for_each([&](const Face& f) {
        add(words, f.advances);
        add(pairs, f.kerning);
        add(characters, f.code_points);
    });
    CacheUse faces = faces_.use("font faces");
    faces.bytes = false;
    return {faces, words, pairs, characters, sizes_.use("measured texts")};
}

const QFont& QtTextMeasurer::font(const TextStyle& style) { return face(style).font; }

const QFontMetricsF& QtTextMeasurer::metrics(const TextStyle& style) { return face(style).metrics; }

float QtTextMeasurer::line_height(const TextStyle& style) {
    if (style.line_height > 0) return style.line_height;
    return static_cast<float>(metrics(style).height());
}

namespace {

std::string_view first_code_point(std::string_view s) {
    std::size_t end = 1;
    while (end < s.size() && utf8::continues(s[end])) ++end;
    return s.substr(0, end);
}

std::string_view last_code_point(std::string_view s) {
    std::size_t start = s.size() - 1;
    while (start > 0 && utf8::continues(s[start])) --start;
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
// A piece that goes on from a run of `width` ending in the code point `before` adds to it.
float QtTextMeasurer::advance(Face& face, std::string_view piece, float width,
                              std::string_view before) {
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
    if (word.size() <= 4 && first_code_point(word).size() == word.size())
        return code_point_advance(face, word);
    if (const float* kept = face.advances.find(word)) return *kept;
    std::size_t code_points = 0;
    for (std::size_t i = 0; i < word.size() && code_points <= longest_shaped_word; ++i)
        code_points += !utf8::continues(word[i]);
    if (code_points > longest_shaped_word) {  // in order, as break_lines sums them
        float width = 0;
        for (std::size_t i = 0; i < word.size();) {
            std::string_view c = first_code_point(word.substr(i));
            width += code_point_advance(face, c);
            i += c.size();
        }
        return width;
    }
    auto width = static_cast<float>(face.metrics.horizontalAdvance(qstring(word)));
    face.advances.insert(std::string(word), width, entry_bytes(word.size()));
    return width;
}

// A single character needs no shaping: its advance comes straight from the font.
float QtTextMeasurer::code_point_advance(Face& face, std::string_view code_point) {
    if (code_point.size() == 1 && static_cast<unsigned char>(code_point[0]) < 128) {
        float& ascii = face.ascii[static_cast<unsigned char>(code_point[0])];
        if (ascii < 0)
            ascii = static_cast<float>(face.metrics.horizontalAdvance(QLatin1Char(code_point[0])));
        return ascii;
    }
    if (code_point.size() > 4) return word_advance(face, code_point);  // not UTF-8
    std::uint64_t key = 0;
    std::memcpy(&key, code_point.data(), code_point.size());
    key |= static_cast<std::uint64_t>(code_point.size()) << 32;
    if (const float* kept = face.code_points.find(key)) return *kept;
    QString text = qstring(code_point);
    auto width = static_cast<float>(text.size() == 1 ? face.metrics.horizontalAdvance(text[0])
                                                     : face.metrics.horizontalAdvance(text));
    return face.code_points.insert(key, width, entry_bytes());
}

// What the font's kerning adds between two code points: the pair shaped together, less each.
float QtTextMeasurer::kerning(Face& face, std::string_view left, std::string_view right) {
    std::string pair = std::string(left).append(right);
    if (const float* kept = face.kerning.find(pair)) return *kept;
    auto together = static_cast<float>(face.metrics.horizontalAdvance(qstring(pair)));
    float k = together - word_advance(face, left) - word_advance(face, right);
    std::size_t cost = entry_bytes(pair.size());
    return face.kerning.insert(std::move(pair), k, cost);
}

// Lines grow by a blank and a word at a time: a run that goes on from the last one measured past
// the end of its last word adds to its width, as measuring it whole would and in the same order,
// so that a line costs time in proportion to its length.
std::function<float(std::string_view)> QtTextMeasurer::run_widths(Face& face) {
    return [this, &face, last = std::string_view(),
            last_width = 0.0f](std::string_view piece) mutable {
        bool goes_on = !last.empty() && piece.data() == last.data() && piece.size() > last.size() &&
                       last.back() != ' ' && piece[last.size()] == ' ';
        last_width =
            goes_on ? advance(face, piece.substr(last.size()), last_width, last_code_point(last))
                    : advance(face, piece);
        last = piece;
        return last_width;
    };
}

std::vector<std::string_view> QtTextMeasurer::lines(std::string_view text, const TextStyle& style,
                                                    std::optional<float> max_width) {
    return break_lines(text, style.nowrap ? std::nullopt : max_width, run_widths(face(style)),
                       style.break_anywhere);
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
    float widest = 0, lines = 0;
    for_each_line(text, wrap, run_widths(face(style)), style.break_anywhere,
                  [&](std::string_view, float width) {
                      widest = std::max(widest, width);
                      ++lines;
                  });
    TextSize size{widest, line_height(style) * lines};
    std::size_t cost = entry_bytes(kept_key.size()) + sizeof(TextSize);
    sizes_.insert(std::move(kept_key), size, cost);
    return size;
}

}  // namespace kit
