// Text with Qt: the fonts for a text style (Inter, from the fonts-inter package) and a text
// measurer on Qt's font metrics that breaks lines exactly as the painter draws them.
// Internal to the kit.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "cache_key.hpp"
#include "layout.hpp"
#include "lru_cache.hpp"

namespace kit {

class QtTextMeasurer : public TextMeasurer {
public:
    TextSize measure(std::string_view text, const TextStyle& style,
                     std::optional<float> max_width) override;

    // The lines of `text` at `max_width` (none: one line) and the line height, as measured.
    std::vector<std::string_view> lines(std::string_view text, const TextStyle& style,
                                        std::optional<float> max_width);
    float line_height(const TextStyle& style);
    const QFont& font(const TextStyle& style);
    const QFontMetricsF& metrics(const TextStyle& style);

    // What is kept: at most 16 faces, and for each its words, characters and pairs within a budget
    // of bytes; measured texts within a budget of bytes for all faces (a text's key holds the
    // whole text).
    static constexpr std::size_t face_budget = 16, word_budget = 256u << 10,
                                 pair_budget = 64u << 10, character_budget = 64u << 10,
                                 size_budget = 2u << 20;
    // Ends a frame's round of the caches (see LruCache).
    void next_round();
    std::vector<CacheUse> cache_use() const;

private:
    struct Face {
        QFont font;
        QFontMetricsF metrics;
        LruCache<float> advances{word_budget};                         // of words
        std::array<float, 128> ascii;                                  // negative: not yet measured
        LruCache<float, std::uint64_t> code_points{character_budget};  // the others, by their UTF-8
        LruCache<float> kerning{pair_budget};  // of pairs of code points, around blanks
    };
    Face& face(const TextStyle& style);
    float advance(Face& face, std::string_view piece, float width = 0,
                  std::string_view before = {});
    float word_advance(Face& face, std::string_view word);
    float code_point_advance(Face& face, std::string_view code_point);
    std::function<float(std::string_view)> run_widths(Face& face);
    float kerning(Face& face, std::string_view left, std::string_view right);

    LruCache<Face, long long> faces_{face_budget};
    LruCache<TextSize> sizes_{size_budget};
    CacheKey key_;  // the buffer of the key being looked up
};

namespace fonts {

// The family the kit draws text in: the theme's `font_family` ("Inter") when installed, else the
// default sans-serif font (with one message on standard error).
const QString& family();
// A font of `px` pixels (fractional sizes kept) and a CSS weight (100..900).
QFont make(float px, int weight);

}  // namespace fonts

}  // namespace kit
