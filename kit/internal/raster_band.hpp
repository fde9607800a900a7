// How many rows Qt's raster engine is given at a time. It hands a stretched image, a translucent
// fill or a gradient of 96 rows or more to its thread pool, and waking the pool costs more than
// the drawing; taller pieces drawn in bands of this many rows stay on the painting thread.
// Internal to the kit.
#pragma once

namespace kit {

inline constexpr int raster_band = 64;

}  // namespace kit
