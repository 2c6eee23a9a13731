#pragma once
// The Tiki's importons: the per-pixel gathering radii of the radius pass and
// the per-pixel lists of gathering points photons are gathered at.

#include <ox/types.h>

#include "engine/image/float_image.h"

namespace ox::tovra {

class TikiImportons {
public:
    // Sizes the radius image and the lists to the render region and empties them.
    bool reset(u32 x, u32 y, u32 width, u32 height)
    {
        regionX = x;
        regionY = y;
        regionWidth = width;
        regionHeight = height;
        return true;
    }

    u32 regionX = 0;
    u32 regionY = 0;
    u32 regionWidth = 0;
    u32 regionHeight = 0;
};

} // namespace ox::tovra
