// The application's one look, a dark indigo theme, written into the kit's theme at start-up so
// that the kit's own components are drawn in the application's palette and metrics.
#pragma once

namespace kit {
class App;
}

namespace theme {

// Dark mode, the palette over the kit's built-in dark colours, the derived tokens recomputed,
// radius 8 px, large radius 14 px, scroll bars always shown, font size 14 px, shadows on.
void apply_theme(kit::App& cx);

}  // namespace theme
