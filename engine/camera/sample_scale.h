#pragma once
// The scale every solver's camera samples start with, so that all of them
// develop a scene to the same exposure.

#include <algorithm>
#include <cmath>

#include "engine/camera/camera.h"

namespace ox::tovra {

// The aperture area over the area of the film that is rendered (both square
// metres); 0, or not finite, when the camera has no usable film. A pinhole
// keeps the aperture of its f-number for the exposure; a lens whose aperture
// has no usable area (a closed stop) takes the circular aperture of its
// f-number over its film distance.
inline double apertureOverFilm(const Camera& camera)
{
    double aperture = camera.apertureArea();
    if (!(aperture > 0.0) || !std::isfinite(aperture)) {
        const double radius = camera.filmDistance() / std::max(double(camera.fStop()), 0.01) * 0.5;
        aperture = radius * radius * 3.141592653589793;
    }
    return aperture / (camera.filmArea() * double(camera.sensor().regionFraction));
}

} // namespace ox::tovra
