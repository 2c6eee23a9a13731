#pragma once
// Fitting the film (the imaged part of a camera sensor) to an output
// resolution of another aspect ratio, and clipping render regions.

#include <ox/export.h>
#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra_sdk {

enum class FilmFit : i32 {
    Horizontal = 0, // the film keeps the sensor's width
    Vertical = 1,   // the film keeps the sensor's height
    Fill = 2,       // the fit with the smaller film area
    Overscan = 3,   // the fit with the larger film area
};

// "vertical", "fill" or "overscan" (blanks trimmed, ASCII case ignored);
// every other text gives Horizontal.
OX_API FilmFit filmFitFromString(const String& text);
// The text of fit; "horizontal" for any value outside the enumeration.
OX_API String filmFitToString(FilmFit fit);

// The film size (x, y) in the sensor's unit for a sensor size, a resolution
// in pixels and a pixel aspect. The pixel aspect and the resolution's aspect
// ratio are raised to at least 0.001.
OX_API math::VecT<2, double> fitFilmToResolution(FilmFit fit, const math::VecT<2, double>& sensorSize,
                                                  const math::VecT<2, double>& resolution, double pixelAspect);
// True exactly when fitFilmToResolution gives the film that keeps the width.
OX_API bool isFilmFitHorizontal(FilmFit fit, const math::VecT<2, double>& sensorSize,
                                const math::VecT<2, double>& resolution, double pixelAspect);

// The part of a region (size, top-left offset) that lies inside an image of
// resolution. A region wholly outside comes back with zero size at the
// offset clamped into the image.
OX_API math::RegionT<int> constrainRegion(const math::VecT<2, unsigned int>& size,
                                          const math::VecT<2, int>& offset,
                                          const math::VecT<2, unsigned int>& resolution);
// The same for real values: sizes and resolution are raised to at least 0,
// and every value is rounded to the nearest integer (halves away from zero).
OX_API math::RegionT<int> constrainRegion(const math::VecT<2, double>& size, const math::VecT<2, double>& offset,
                                          const math::VecT<2, double>& resolution);

} // namespace ox::tovra_sdk
