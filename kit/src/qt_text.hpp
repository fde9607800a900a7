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

private:
    struct Face {
        QFont font;
        QFontMetricsF metrics;
        std::unordered_map<std::string, float, KeyHash, std::equal_to<>> advances;  // of words
        std::array<float, 128> ascii;                          // negative: not yet measured
        std::unordered_map<std::uint64_t, float> code_points;  // the others, by their UTF-8
        std::unordered_map<std::string, float> kerning;  // of pairs of code points, around blanks
    };
    Face& face(const TextStyle& style);
    float advance(Face& face, std::string_view piece, float width = 0,
                  std::string_view before = {});
    float word_advance(Face& face, std::string_view word);
    float code_point_advance(Face& face, std::string_view code_point);
    std::function<float(std::string_view)> run_widths(Face& face);
    float kerning(Face& face, std::string_view left, std::string_view right);

    std::unordered_map<long long, Face> faces_;
    std::unordered_map<std::string, TextSize, KeyHash, std::equal_to<>> sizes_;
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
