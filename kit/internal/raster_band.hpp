// How many device rows Qt's raster engine is given at a time. It hands a stretched image, a
// translucent fill or a gradient of 96 device rows or more to its thread pool, and waking the pool
// costs more than the drawing; taller pieces drawn in bands of this many device rows stay on the
// painting thread. Internal to the kit.
#pragma once

#include <QtGlobal>
#include <algorithm>

namespace kit {

inline constexpr int raster_band = 64;

// The logical rows of a band for a painter that maps a logical row onto `scale` device rows (its
// device pixel ratio): raster_band device rows, or one more where a band's edges round apart.
inline int band_rows(qreal scale) {
    return std::max(1, static_cast<int>(raster_band / std::max<qreal>(scale, 1)));
}

}  // namespace kit
