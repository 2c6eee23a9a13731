#pragma once
// The lens effects as a post-process runs them: diffraction, then bloom, then
// sensor dirt, each on the three CIE X, Y, Z channel images in place, before
// tonemapping. The kernels live in the camera optics and are prepared on the
// first call (engine/camera/camera_optics.h).

#include <ox/types.h>

#include "engine/camera/camera_optics.h"
#include "engine/image/float_image.h"
#include "engine/runtime/image_buffers.h"

namespace ox::tovra {

class Tonemapping;

namespace post {

// The steps the effects take of a post-process that has `steps` in all:
// diffraction uses step steps - 2 when bloom follows and steps - 1 otherwise;
// bloom uses steps - 1.
struct LensEffectSteps {
    int diffraction = 0;
    int bloom = 0;
};
LensEffectSteps lensEffectSteps(const CameraOptics& optics, int steps);

// What to apply now. Diffraction is computed for final images; bloom at every
// level when the sensor asks for it there, else for final images.
struct LensEffectChoice {
    bool diffraction = false;
    bool bloom = false;
    bool dirt = false;
    bool any() const { return diffraction || bloom || dirt; }
};
LensEffectChoice lensEffectsFor(const CameraOptics& optics, bool finalImage);

// Applies the chosen effects in their fixed order to the three channels.
void applyLensEffects(CameraOptics& optics, ImageFloat& x, ImageFloat& y, ImageFloat& z,
                      const Tonemapping* tonemapping, LensEffectChoice choice, unsigned threads,
                      PostProcessProgress* progress = nullptr, int steps = 1);

// The same on an RGB-layout image that holds X, Y, Z per pixel: split into
// three channel images, apply, and write back. False (image unchanged) when
// the channel images cannot be allocated.
bool applyLensEffectsXyz(CameraOptics& optics, ImageRgb& xyz, const Tonemapping* tonemapping,
                         LensEffectChoice choice, unsigned threads, PostProcessProgress* progress = nullptr,
                         int steps = 1);

} // namespace post
} // namespace ox::tovra
