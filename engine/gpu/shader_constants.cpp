/*
 * Flattens a viewing-conditions record into the float array of the CAM16 error shader's constant
 * block and adds the image size and start flag, using the default conditions when no record is
 * passed.
 */
#include "engine/gpu/shader_constants.h"

namespace ox::tovra {

Cam16ErrorConstants cam16ErrorConstants(u32 width, u32 height, bool errorInitialized,
                                        const Cam16ViewingConditions* conditions)
{
    const Cam16ViewingConditions& v = conditions != nullptr ? *conditions : defaultViewingConditions;
    Cam16ErrorConstants c;
    const float derived[13] = {v.surroundF, v.flRoot, v.surroundC, v.surroundNc, v.adaptR, v.adaptG, v.adaptB,
                               v.fl,        v.n,      v.z,         v.nbb,        v.ncb,    v.achromaticWhite};
    // Slots 13 to 15 keep the zeros of the block's initialiser.
    for (int i = 0; i < 13; ++i)
        c.setupCam16[i] = derived[i];
    c.sizeImage[0] = width;
    c.sizeImage[1] = height;
    c.isErrorInitialized = errorInitialized ? 1u : 0u;
    return c;
}

} // namespace ox::tovra
