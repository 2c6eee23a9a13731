/*
 * Chooses the lens effects for an image, numbers their progress steps and runs them on three
 * separate channel planes. The packed-image entry point splits its pixels into planes, calls the
 * planar one and merges the result.
 */
#include "engine/post/lens_effects.h"

namespace ox::tovra::post {

LensEffectSteps lensEffectSteps(const CameraOptics& optics, int steps)
{
    LensEffectSteps s;
    s.bloom = steps - 1;
    // With 3 steps and bloom enabled, diffraction reports step 1 and bloom step 2; without bloom,
    // diffraction takes step 2. The camera's setting decides this, not the choice passed to
    // applyLensEffects.
    s.diffraction = steps - (optics.bloomEnabled() ? 2 : 1);
    return s;
}

LensEffectChoice lensEffectsFor(const CameraOptics& optics, bool finalImage)
{
    LensEffectChoice c;
    c.diffraction = optics.diffractionEnabled() && finalImage;
    c.bloom = optics.bloomEnabled() && (finalImage || optics.bloomEachLevel());
    c.dirt = optics.dirtEnabled();
    return c;
}

void applyLensEffects(CameraOptics& optics, ImageFloat& x, ImageFloat& y, ImageFloat& z,
                      const Tonemapping* tonemapping, LensEffectChoice choice, unsigned threads,
                      PostProcessProgress* progress, int steps)
{
    const LensEffectSteps s = lensEffectSteps(optics, steps);
    if (choice.diffraction)
        optics.applyDiffraction(x, y, z, progress, threads, s.diffraction, steps);
    if (choice.bloom)
        optics.applyBloom(x, y, z, progress, tonemapping, threads, s.bloom, steps);
    if (choice.dirt)
        optics.applySensorDirt(x, y, z);
}

bool applyLensEffectsXyz(CameraOptics& optics, ImageRgb& xyz, const Tonemapping* tonemapping,
                         LensEffectChoice choice, unsigned threads, PostProcessProgress* progress, int steps)
{
    // Nothing to do counts as success, and no planes are allocated.
    if (!choice.any() || xyz.empty())
        return true;
    ImageFloat planes[3];
    for (ImageFloat& p : planes)
        if (!p.create(ImageSize(xyz.width, xyz.height)))
            return false;
    const u64 n = xyz.pixelCount();
    for (u64 i = 0; i < n; ++i) {
        planes[0].pixels[i] = xyz.pixels[i].r;
        planes[1].pixels[i] = xyz.pixels[i].g;
        planes[2].pixels[i] = xyz.pixels[i].b;
    }
    // The image is written only after this call, so a failed allocation above leaves it intact.
    applyLensEffects(optics, planes[0], planes[1], planes[2], tonemapping, choice, threads, progress, steps);
    for (u64 i = 0; i < n; ++i)
        xyz.pixels[i] = math::RgbT<float>(planes[0].pixels[i], planes[1].pixels[i], planes[2].pixels[i]);
    return true;
}

} // namespace ox::tovra::post
