// HSL ↔ RGB conversions (the usual hexcone formulas, computed in double precision).
#include "color.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace kit {

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Wraps the shifted hue `t` into 0..1 once, then reads a piecewise linear ramp between `p` and
// `q`. For pure red (h 0, s 1, l 0.5, so p 0 and q 1), the red channel gets t 1/3 and returns q =
// 1, green gets t 0 and returns p = 0, and blue's −1/3 wraps to 2/3 and returns p = 0.
double hue_to_channel(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 1.0 / 2) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

// Clamps before scaling, so out-of-range channels saturate at 0 or 255; 0.5 gives 127.5, which
// lround takes to 128.
std::uint32_t byte(float v) { return static_cast<std::uint32_t>(std::lround(clamp01(v) * 255.0f)); }

}  // namespace

Hsla Hsla::scaled_alpha(float factor) const { return {h, s, l, clamp01(a * factor)}; }

Hsla Hsla::opacity(float factor) const { return {h, s, l, a * clamp01(factor)}; }

Rgba Hsla::to_rgba() const {
    // A grey: hue plays no part and every channel equals the lightness.
    if (s == 0) return {l, l, l, a};
    // `q` is the largest channel value and `p` the smallest, which the hue ramp moves between.
    double q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
    double p = 2.0 * l - q;
    return {static_cast<float>(hue_to_channel(p, q, h + 1.0 / 3)),
            static_cast<float>(hue_to_channel(p, q, h)),
            static_cast<float>(hue_to_channel(p, q, h - 1.0 / 3)), a};
}

std::uint32_t Hsla::to_rgba32() const {
    Rgba c = to_rgba();
    // Red goes in the top byte and alpha in the lowest, matching the "#rrggbbaa" order of to_hex.
    return byte(c.r) << 24 | byte(c.g) << 16 | byte(c.b) << 8 | byte(c.a);
}

std::string Hsla::to_hex() const { return fmt::format("#{:08x}", to_rgba32()); }

Hsla from_rgba(Rgba c) {
    double r = c.r, g = c.g, b = c.b;
    double max = std::max({r, g, b}), min = std::min({r, g, b});
    double l = (max + min) / 2, h = 0, s = 0;
    if (max != min) {
        double d = max - min;
        s = l > 0.5 ? d / (2.0 - max - min) : d / (max + min);
        // The hue is first found in sixths of the circle; when red is largest and blue exceeds
        // green, adding 6 keeps it non-negative. For r 1, g 0, b 0.5 this gives −0.5 + 6 = 5.5,
        // which becomes 0.9167 after the division by 6.
        if (max == r) h = (g - b) / d + (g < b ? 6 : 0);
        else if (max == g) h = (b - r) / d + 2;
        else h = (r - g) / d + 4;
        h /= 6;
    }
    return {static_cast<float>(h), static_cast<float>(s), static_cast<float>(l), c.a};
}

Hsla mix(Hsla from, Hsla to, float amount) {
    Rgba a = from.to_rgba(), b = to.to_rgba();
    float t = clamp01(amount);
    auto blend = [t](float x, float y) { return x + (y - x) * t; };
    // Blends in RGB and converts back, so the hue between two colours follows the straight RGB
    // line, not the hue circle.
    return from_rgba({blend(a.r, b.r), blend(a.g, b.g), blend(a.b, b.b), blend(a.a, b.a)});
}

Hsla rgba(std::uint32_t v) {
    auto ch = [v](int shift) { return static_cast<float>((v >> shift) & 0xff) / 255.0f; };
    return from_rgba({ch(24), ch(16), ch(8), ch(0)});
}

// The shift drops any top byte of `v` and appends an alpha of 0xff.
Hsla rgb(std::uint32_t v) { return rgba(v << 8 | 0xff); }

Hsla hsla(float h, float s, float l, float a) { return {h, s, l, a}; }

Hsla transparent_black() { return {0, 0, 0, 0}; }
Hsla white() { return {0, 0, 1, 1}; }
Hsla black() { return {0, 0, 0, 1}; }

}  // namespace kit
