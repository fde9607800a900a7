// The application's palette, 24-bit RGB with alpha 1. The theme writes it into the kit's colour
// roles and the widget set uses it directly, so the kit's components and the application's own
// widgets always share the same colours.
#pragma once

#include <cstdint>

namespace palette {

inline constexpr std::uint32_t background = 0x12131f;  // window, scrollbar track
inline constexpr std::uint32_t main_text = 0xf3f4f8;
inline constexpr std::uint32_t border = 0x34374f;  // also the scrollbar thumb
inline constexpr std::uint32_t input_border = 0x4a4e6a;
inline constexpr std::uint32_t popover = 0x23253a;
inline constexpr std::uint32_t surface = 0x1e2033;         // muted, list and button surfaces
inline constexpr std::uint32_t accent_surface = 0x2b2c5a;  // also list hover and selection
inline constexpr std::uint32_t hover_surface = 0x35377a;   // also pressed
inline constexpr std::uint32_t secondary_text = 0xb4b8c8;
inline constexpr std::uint32_t muted_text = 0x7d8296;  // the widgets' only; no kit role takes it
inline constexpr std::uint32_t primary = 0x8b8cf8;     // indigo, the widgets' accent
inline constexpr std::uint32_t primary_hover = 0xa5a6fb;
inline constexpr std::uint32_t primary_active = 0x6366f1;  // pressed, the widgets' dark accent
inline constexpr std::uint32_t on_primary = 0x0e0f24;      // text on primary
inline constexpr std::uint32_t success = 0x4ade80;
inline constexpr std::uint32_t warning = 0xfbbf24;
inline constexpr std::uint32_t danger = 0xf87171;

}  // namespace palette
