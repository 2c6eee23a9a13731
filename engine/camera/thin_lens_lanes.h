#pragma once
// The thin lens's camera rays eight at a time. Every step of the one-ray
// form (CameraThinLens::primaryRay without optical vignetting) runs on eight
// rays together in the same operation order: no fused multiply-adds, square
// roots and divisions correctly rounded, so each ray gets the bits the
// one-ray form gives it.

#include <ox/math.h>
#include <ox/types.h>

namespace ox::tovra {

// What the rays read of the lens.
struct ThinLensRayConstants {
    math::Vec3f position, target, forward, right, up;
    math::Vec2f focusStep, focusOrigin;
    math::Vec2f filmSize;   // orthographic: metres
    math::Vec2f resolution; // orthographic: pixels, as floats
    float naturalVignetting = 0;
    float focusDistance = 1;
    float focusArea = 1;
    bool orthographic = false;
    bool aperture = false;  // lens points are given (not a pinhole)
};

// Rays 0 .. count - 1: raster positions, aperture points (read only with an
// aperture and not orthographic), and the answers: origin, unit direction,
// the weight every wavelength lane takes and the direction's density.
void thinLensRays(const ThinLensRayConstants& lens, const math::Vec2f* raster, const math::Vec2f* aperturePoint,
                  math::Vec3f* origin, math::Vec3f* direction, float* weight, float* density, u32 count);

} // namespace ox::tovra
