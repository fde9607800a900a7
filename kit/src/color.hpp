// Colours of the kit: hue, saturation, lightness and alpha, each 0..1, with exact conversion
// from and to 8-bit RGB so that hexadecimal palette values survive a round trip.
#pragma once

#include <cstdint>
#include <string>

namespace kit {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;  // 0..1
};

struct Hsla {
    float h = 0, s = 0, l = 0, a = 0;

    // The same colour with its alpha multiplied by `factor` (kept within 0..1).
    Hsla scaled_alpha(float factor) const;
    // The colour at the given opacity: alpha times `factor`, the factor clamped to 0..1.
    Hsla opacity(float factor) const;
    Hsla with_alpha(float alpha) const { return {h, s, l, alpha}; }
    Rgba to_rgba() const;
    // 0xRRGGBBAA, each channel rounded to the nearest whole value.
    std::uint32_t to_rgba32() const;
    std::string to_hex() const;  // "#rrggbbaa"
    bool is_transparent() const { return a <= 0; }
    bool operator==(const Hsla&) const = default;
};

// `from` moved `amount` (0..1) of the way to `to`, channel by channel in RGB.
Hsla mix(Hsla from, Hsla to, float amount);

Hsla rgb(std::uint32_t rrggbb);  // alpha 1
Hsla rgba(std::uint32_t rrggbbaa);
Hsla hsla(float h, float s, float l, float a);
Hsla from_rgba(Rgba c);
Hsla transparent_black();
Hsla white();
Hsla black();

}  // namespace kit
