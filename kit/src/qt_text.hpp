// Text with Qt: the fonts for a text style (Inter, from the fonts-inter package) and a text
// measurer on Qt's font metrics that breaks lines exactly as the painter draws them.
// Internal to the kit.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <string>
#include <unordered_map>
#include <vector>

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
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct Face {
        QFont font;
        QFontMetricsF metrics;
        std::unordered_map<std::string, float, TextHash, std::equal_to<>> advances;  // of single code points
    };
    Face& face(const TextStyle& style);
    float advance(Face& face, std::string_view piece);

    std::unordered_map<long long, Face> faces_;
    std::unordered_map<std::string, TextSize> sizes_;
};

namespace fonts {

// The family the kit draws text in: the theme's `font_family` ("Inter") when installed, else the
// default sans-serif font (with one message on standard error).
const QString& family();
// A font of `px` pixels (fractional sizes kept) and a CSS weight (100..900).
QFont make(float px, int weight);

}  // namespace fonts

}  // namespace kit
